// The help pages against the interface: every name a page quotes or sets in bold is a text the game
// shows, taken from the shipped interface script.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chess/record.h"
#include "game/game_dialogs.h"
#include "game/menus.h"
#include "game/script.h"
#include "game/themes.h"
#include "helpviewer/viewer.h"
#include "shared_state/ui_text.h"

namespace {

const std::string kRuntime = ORBIT_RUNTIME_DIR;

// The script's MENUS texts and theme names; a text "Label: value" also gives "Label", the name of an
// item whose value the game fills in or switches ("Screen: 1280x1024", "Shadows: on").
std::set<std::string> ShownTexts() {
    std::set<std::string> shown;
    for (const UiTextEntry& entry : kUiTextEntries) {
        const char* text = g_uiText.*entry.text;
        if (!text) continue;
        std::string whole = text;
        while (!whole.empty() && whole.back() == ' ') whole.pop_back();
        shown.insert(whole);
        const size_t colon = whole.find(':');
        if (colon != std::string::npos && colon > 0) shown.insert(whole.substr(0, colon));
    }
    for (int t = 0; t < kThemeSlots; t++)
        if (g_themes.name[t]) shown.insert(g_themes.name[t]);
    return shown;
}

// The names a page gives: the words of every <b> and every double-quoted stretch of its text.
std::vector<std::string> NamesOnPage(const std::string& html) {
    std::vector<std::string> names;
    std::string text;
    for (size_t at = 0; at < html.size();) {
        if (html[at] != '<') {
            text += html[at++];
            continue;
        }
        const size_t close = html.find('>', at);
        if (close == std::string::npos) break;
        const std::string tag = html.substr(at + 1, close - at - 1);
        if (tag == "b") {
            const size_t end = html.find("</b>", close);
            names.push_back(html.substr(close + 1, end - close - 1));
        }
        text += '\n';  // a tag ends a quoted stretch
        at = close + 1;
    }
    for (const char* entity : {"&#8220;", "&#8221;"})
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity)) text.replace(at, 7, "\"");
    for (size_t open = text.find('"'); open != std::string::npos;) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) {
            names.push_back("unclosed quote: " + text.substr(open, 30));
            break;
        }
        names.push_back(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
    }
    return names;
}

TEST(HelpPages, EveryInterfaceNameIsOneTheGameShows) {
    ASSERT_TRUE(ReadScript(GameScriptTable(), (kRuntime + "/data/txt/script.txt").c_str()));
    const std::set<std::string> shown = ShownTexts();
    int pages = 0, names = 0;
    for (const auto& file : std::filesystem::directory_iterator(kRuntime + "/html")) {
        if (file.path().extension() != ".html") continue;
        pages++;
        std::ifstream in(file.path());
        std::stringstream html;
        html << in.rdbuf();
        for (const std::string& name : NamesOnPage(html.str())) {
            names++;
            EXPECT_TRUE(shown.count(name)) << file.path().filename().string() << ": \"" << name << "\" is no text of the game";
        }
    }
    EXPECT_GE(pages, 6);
    // The pages tell the menus by their names.
    EXPECT_GE(names, 50);
}

// A page's words as the help viewer reads them: its text runs, every stretch of blanks made one space.
std::string PageText(const char* page) {
    HtmlViewer viewer;
    viewer.baseFolder = kRuntime + "/html/";
    EXPECT_EQ(viewer.LoadPage(page), 1) << page;
    std::string text;
    for (const HtmlNode* node : viewer.nodes) {
        if (node->GetType() != kNodeText) continue;
        for (const char c : static_cast<const HtmlText*>(node)->text + " ") {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
        }
    }
    return text;
}

// What the game does where a new player wondered, said on the page he would read; and no sentence
// left that promised what the game does not do.
TEST(HelpPages, SayWhatTheGameDoes) {
    struct Case {
        const char* page;
        std::string phrase;
        bool present;
    };
    const Case cases[] = {
        // The lobby's nick and password boxes start empty at every visit; no list of nicks is offered.
        {"network.html", "remembered for the next time", false},
        {"network.html", "Both boxes are empty at every visit", false},
        {"network.html", "Both boxes are empty each time the lobby is opened from the menus", true},
        {"network.html", "Back from a game begun in the lobby, you are still connected", true},
        // Only a right click on a member opens the member menu.
        {"network.html", "A click on a member", false},
        {"network.html", "A right click on a name under \"In this room\" opens a small menu", true},
        {"keys.html", "on a name under \"In this room\", it opens a small menu", true},
        {"network.html", "That notice stays, and the game goes on with its clock running", true},
        {"network.html", "that clock runs until its time is up and the game ends on time", true},
        // The chat takes four accented letters only: a German line loses its umlauts.
        {"network.html", "of the accented letters only \xE9, \xE8, \xE7 and \xE0: other keys, such as the German umlauts or @, type nothing", true},
        {"play.html", "show the time each side has used so far, not the time left", true},
        {"play.html", "The clock of the side to move runs, also while the help (F1) or the options are open", true},
        {"play.html", "Its Date is the moment the program was started", true},
        {"play.html", "a pawn's capture without the pawn's file", true},
        {"play.html", "replaces that saved game without asking", true},
        {"play.html", "up to " + std::to_string(kSaveNameLimit) + " letters or digits", true},
        {"menus.html", "A name keeps its first " + std::to_string(kPlayerNameLimit) + " characters", true},
        {"menus.html", "lists up to " + std::to_string(kRankingSize) + " persons", true},
        {"menus.html", "while it is on, Black's pieces look grey", true},
        {"play.html", "a click on that square may pick up the leaning piece", true},
        // The top view does not turn with the right button.
        {"play.html", "In the 3D view the board can be seen from any side", true},
        // All three music tracks are the one tune.
        {"menus.html", "chooses among three tunes", false},
        {"menus.html", "the three are one and the same tune", true},
        // A click on a piece without a move empties the marks of the one picked up.
        {"play.html", "a click on one takes the marks away", true},
        // The promotion is four pieces over the board, no window.
        {"play.html", "a small window asks", false},
        {"play.html", "four large pieces stand over the board", true},
        {"rules.html", "the window \"Promote the pawn to:\"", false},
        {"rules.html", "the four pieces stand large over the board", true},
        // The PGN export holds the moves taken back as well.
        {"play.html", "the moves taken back with \"Undo\" that \"Redo\" could still play again are in it too", true},
        // Escape and the side menu once a dialog shows or the game is over.
        {"play.html", "but only while no question, no load or save window and no choice of a promoted pawn shows", true},
        {"play.html", "Once the game is over, Escape does nothing", true},
        {"keys.html", "In a game Escape asks nothing while a question, a window or a moving piece shows, nor once the game is over", true},
        // A network game's end window leads back where the game was set up.
        {"play.html", "In a network game the window has only \"Back\"", true},
        // The screen sizes go by the desktop's width alone, and a new one is kept as it takes effect.
        {"menus.html", "Only the width is compared", true},
        {"menus.html", "in a game, Escape closes the options without it", true},
        // Glow needs the off-screen pictures that the full-screen effect needs, and lights the board too.
        {"menus.html", "Both need a graphics card that can draw a picture off the screen", true},
        {"menus.html", "makes the board and the pieces of both sides shine brighter", true},
        // Two computers cannot play each other.
        {"play.html", "with the computer on both sides, \"Play\" does nothing", true},
        // The camera in a game, and a game taken back after its end.
        {"play.html", "a game loaded with Black to move is first seen from White's side", true},
        {"play.html", "After a checkmate or a stalemate \"Undo\" still takes moves back", true},
        {"index.html", "while the camera turns slowly around it", false},
        {"index.html", "in a game it moves only when you turn it with the right mouse button", true},
        // Leaving the program opens the help's contents in the desktop's browser.
        {"keys.html", "As the program closes, by F12, by Escape in the main menu or by \"Quit\", the contents of this help open in the web browser", true},
        {"menus.html", "as it closes, the contents of these help pages open in your web browser", true},
        // F9 works in every frame loop.
        {"keys.html", "F9 Everywhere", true},
        // The lobby's rooms and parties.
        {"network.html", "named friends, is not a room: a click on it does nothing", true},
        {"network.html", "joins a game that someone else opened in the room you are in", true},
        {"network.html", "unless \"Host address\" is switched on on his screen", true},
        // Stalemate is the game's only draw, and a full record ends as one.
        {"rules.html", "After " + std::to_string(kMaxHistoryLength / 2) + " moves of each side: the game stops as a draw", true},
        {"rules.html", "There is no other draw.", true},
        // A name the disk cannot take is refused without a word.
        {"menus.html", "A name cannot hold a question mark, a colon, a slash or a double quote, nor begin with a dot", true},
        // Where ratings start, which games count, and when the ranking moves.
        {"menus.html", "the computer starts at 1300 at each of its four strengths", true},
        {"menus.html", "a network game that was saved and is loaded again goes on as a game of this computer", true},
        {"menus.html", "so it changes after every game", false},
        // The main menu's order.
        {"menus.html", "open in your web browser. Ranking Lists the persons", true},
    };
    for (const Case& c : cases) {
        const std::string text = PageText(c.page);
        EXPECT_EQ(text.find(c.phrase) != std::string::npos, c.present)
            << c.page << (c.present ? " lacks: " : " still says: ") << c.phrase;
    }
}

}  // namespace
