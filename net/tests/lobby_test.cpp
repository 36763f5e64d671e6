/*
 * Tests LobbyClient at three levels: parsing, by feeding text straight in; a full client against
 * the in-process LobbyServer on loopback; and raw listeners acting as a silent, flooding or
 * hostile server. Received bytes go through AcceptBytes, which cuts them into whole-line chunks in
 * the received queue, and each chunk is then applied by HandleChunk. Feed drives that same path by
 * hand. Wrappers such as LobbyLogin act on the global g_lobbyClient, so fixtures reset its chat,
 * its reply limit and the g_lobbyServer endpoint globals. Endpoint tests check how setting text,
 * an ini entry and the environment choose the server.
 */
#include "net/lobby_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net_link.h"
#include "net/tests/frame_peer.h"
#include "platform/winsock/tests/posix_peer.h"
#include "tools/lobby_server.h"

namespace {

using namespace std::chrono_literals;

// Texts for the lines the client writes itself. Expected chat such as "SYS:begins" or "SYS:Rating
// 1620" is built from these.
void SetLobbyTexts() {
    std::strcpy(g_lobbyTexts.partyBegins, "begins");
    std::strcpy(g_lobbyTexts.systemName, "SYS");
    std::strcpy(g_lobbyTexts.partyDeleted, "deleted");
    std::strcpy(g_lobbyTexts.ratingLabel, "Rating");
    std::strcpy(g_lobbyTexts.partyOpened, "opens a game");
}

// Returns the "<no room>" marker for an unknown room, so a missing room fails a comparison with an
// empty list instead of passing it.
std::vector<std::string> MembersOf(LobbyClient& client, const std::string& room) {
    for (const LobbyRoom& r : client.CopyRooms())
        if (r.name == room) return r.members;
    return {"<no room>"};
}

int RoomId(LobbyClient& client, const std::string& room) {
    for (const LobbyRoom& r : client.CopyRooms())
        if (r.name == room) return r.id;
    return -1;
}

// Each line becomes sender + ":" + text. Pushed chat keeps the space after its colour, so "bob"
// and " hello" give "bob: hello", while system lines give "SYS:begins".
std::vector<std::string> ChatTexts(LobbyClient& client, const std::string& room) {
    std::vector<std::string> texts;
    for (const LobbyChatLine& line : client.CopyChat(RoomId(client, room)))
        texts.push_back(std::string(line.sender) + ":" + line.text);
    return texts;
}

// rating is read under stateLock because the receive side writes it.
int RatingOf(LobbyClient& client) {
    std::lock_guard lock(client.stateLock);
    return client.rating;
}

std::uint32_t FlagOf(LobbyClient& client, int code) {
    std::lock_guard lock(client.stateLock);
    return client.replies[code].flag;
}

// N counts the terminator, so embedded NULs survive; for example "a\0b" has N = 4 and gives 3
// bytes.
template <std::size_t N>
std::string WithNul(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// Polls every 5 ms and checks once more after the deadline, so a condition met at the last moment
// still counts.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// ---- Handling of received text, without sockets ----

class LobbyParsingTest : public testing::Test {
protected:
    // "friends" becomes room 0, and the current room is set to "echecs" before any room of that
    // name exists.
    void SetUp() override {
        SetLobbyTexts();
        client_ = std::make_unique<LobbyClient>();
        std::lock_guard lock(client_->stateLock);
        client_->AddRoom("friends");
        std::strcpy(client_->currentRoom, "echecs");
    }
    // Drains the queue one chunk at a time and releases receivedLock before handling each chunk. A
    // trailing partial line yields no chunk and stays buffered until its newline arrives.
    void Feed(const std::string& text) {
        client_->AcceptBytes(text.data(), text.size());
        for (;;) {
            std::string chunk;
            {
                std::lock_guard lock(client_->receivedLock);
                if (client_->received.empty()) return;
                chunk = client_->received.front();
                client_->received.pop_front();
            }
            client_->HandleChunk(chunk);
        }
    }
    std::unique_ptr<LobbyClient> client_;
};

TEST_F(LobbyParsingTest, PushedLinesUpdateRoomsMembersAndChat) {
    // ROO rooms take ids in order after friends, so echecs gets 1 and lobby 2, and the trailing
    // number is stored as the room's number.
    Feed("ROO echecs 3\nROO lobby 0\n");
    EXPECT_EQ(RoomId(*client_, "friends"), 0);
    EXPECT_EQ(RoomId(*client_, "echecs"), 1);
    EXPECT_EQ(RoomId(*client_, "lobby"), 2);
    EXPECT_EQ(client_->CopyRooms()[1].number, 3);

    // The colour field 00ff00 gives r 0, g 255, b 0. The text keeps the space that followed the
    // colour.
    Feed("MSG lobby bob 00ff00 hello world\n");
    const auto chat = client_->CopyChat(2);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_STREQ(chat[0].sender, "bob");
    EXPECT_STREQ(chat[0].text, " hello world");
    EXPECT_EQ(chat[0].r, 0u);
    EXPECT_EQ(chat[0].g, 255u);
    EXPECT_EQ(chat[0].b, 0u);

    // OK_WHO sets the list to ann and bob. PLA appends carl, and the repeated bob is not added,
    // giving ann, carl, bob.
    Feed("OK_WHO lobby ann bob\nPLA lobby carl\nPLA lobby bob\n");
    EXPECT_EQ(MembersOf(*client_, "lobby"), (std::vector<std::string>{"ann", "carl", "bob"}));
    // LOGOUT removes carl, and a name that is not listed changes nothing.
    Feed("LOGOUT lobby carl\nLOGOUT lobby nobody\n");
    EXPECT_EQ(MembersOf(*client_, "lobby"), (std::vector<std::string>{"ann", "bob"}));

    // Repeated FRI adds keep one bob; 0 removes him, and the value 7 adds nothing back.
    Feed("FRI bob 1\nFRI bob 1\nFRI bob 1\n");
    EXPECT_EQ(MembersOf(*client_, "friends"), (std::vector<std::string>{"bob"}));
    Feed("FRI bob 0\nFRI bob 7\n");
    EXPECT_TRUE(MembersOf(*client_, "friends").empty());

    // Each push becomes a SYS line in the current room echecs, in arrival order. The private
    // message is shown with its sender.
    Feed("ELO 1620\nPAR 4 echecs ann 0\nMSG_PRI ann ff0000 psst\nPAR_DEL 4\nBEGIN_PARTY\n");
    EXPECT_EQ(client_->rating, 1620);
    EXPECT_EQ(ChatTexts(*client_, "echecs"),
              (std::vector<std::string>{"SYS:Rating 1620", "SYS:ann opens a game", "ann: psst", "SYS:deleted",
                                        "SYS:begins"}));
    // A chat line for a room the client does not know is dropped.
    Feed("MSG nowhere bob 000000 lost\n");
    EXPECT_EQ(RoomId(*client_, "nowhere"), -1);
}

// Each line is handled on its own: a reply does not hide the push after it, and nobody's chat words can
// pose as pushes.
TEST_F(LobbyParsingTest, ChatWordsNeverActAsPushes) {
    // The whole MSG tail is one chat line. None of the keywords inside it change members, rating
    // or the begin flag.
    Feed("OK_WHO echecs alice\n");
    Feed("MSG echecs eve ff0000 hi PLA echecs mallory ELO 9999 LOGOUT echecs alice BEGIN_PARTY\n");
    EXPECT_EQ(MembersOf(*client_, "echecs"), (std::vector<std::string>{"alice"}));
    EXPECT_EQ(client_->rating, 0);
    EXPECT_EQ(client_->replies[kLobbyBeginParty].flag, 0u);
    EXPECT_EQ(
        ChatTexts(*client_, "echecs"),
        (std::vector<std::string>{"eve: hi PLA echecs mallory ELO 9999 LOGOUT echecs alice BEGIN_PARTY"}));

    // The reply sets its flag, and the chat line in the same feed is still handled.
    Feed("OK_MSG\nMSG echecs bob 00ff00 after\n");
    EXPECT_EQ(client_->replies[kLobbyOkMsg].flag, 1u);
    EXPECT_EQ(ChatTexts(*client_, "echecs").back(), "bob: after");
}

TEST_F(LobbyParsingTest, LinesAreCutWhereTheyEnd) {
    // No chunk exists until the newline arrives, so the flag stays clear. The second feed
    // completes it, and "ca" + "rl" join into carl.
    Feed("OK_LO");
    EXPECT_EQ(client_->replies[kLobbyOkLogin].flag, 0u);
    Feed("GIN\nPLA echecs ca");
    EXPECT_EQ(client_->replies[kLobbyOkLogin].flag, 1u);
    Feed("rl\n");
    EXPECT_EQ(MembersOf(*client_, "echecs"), (std::vector<std::string>{"carl"}));

    // A line of exactly the buffer's size is one chunk.
    const std::string full = "PLA echecs " + std::string(kLobbyReceiveSize - 12, 'x') + "\n";
    ASSERT_EQ(full.size(), static_cast<std::size_t>(kLobbyReceiveSize));
    // AcceptBytes is called without handling, and the chunk is cleared so the x-name never reaches
    // the member list.
    client_->AcceptBytes(full.data(), full.size());
    {
        std::lock_guard lock(client_->receivedLock);
        ASSERT_EQ(client_->received.size(), 1u);
        EXPECT_EQ(client_->received.front(), full);
        client_->received.clear();
    }

    // A longer line is dropped whole, its tail included, and the next line is read again.
    Feed("MSG echecs eve 000000 " + std::string(kLobbyReceiveSize, 'y') +
         " PLA echecs mallory\nPLA echecs dan\n");
    EXPECT_EQ(MembersOf(*client_, "echecs"), (std::vector<std::string>{"carl", "dan"}));

    // A NUL ends the text of its line.
    Feed(WithNul("PLA echecs ev\0e PLA echecs mallory\n"));
    EXPECT_EQ(MembersOf(*client_, "echecs"), (std::vector<std::string>{"carl", "dan", "ev"}));
}

TEST_F(LobbyParsingTest, RoomsStopAtTheLastChatListAndLongNamesAreCut) {
    std::string rooms;
    // 100 rooms are offered, but only kLobbyChatRooms are kept, friends included.
    for (int i = 0; i < 100; i++) rooms += "ROO room" + std::to_string(i) + " 1\n";
    Feed(rooms);
    const auto all = client_->CopyRooms();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kLobbyChatRooms));
    EXPECT_EQ(all.back().id, kLobbyChatRooms - 1);
    // room62 has id 63 because friends holds 0; room70 is beyond the kept rooms, so its line is
    // dropped.
    Feed("MSG room62 bob 000000 last\nMSG room70 bob 000000 lost\n");
    EXPECT_EQ(client_->CopyChat(63).size(), 1u);

    {
        std::lock_guard lock(client_->stateLock);
        client_->ClearRooms();
        client_->AddRoom("friends");
    }
    // After clearing, the chat of id 63 reads empty.
    EXPECT_TRUE(client_->CopyChat(63).empty());

    // An overlong room name and nick are cut to kLobbyTextSize - 1 and make a new room. A
    // non-numeric room count drops that ROO line, and "12x" leaves the rating at 0.
    Feed("PLA " + std::string(3000, 'r') + " " + std::string(3000, 'n') +
         "\nROO echecs notanumber\nELO 12x\n");
    const auto cut = client_->CopyRooms();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1].name.size(), static_cast<std::size_t>(kLobbyTextSize - 1));
    EXPECT_EQ(cut[1].members.at(0).size(), static_cast<std::size_t>(kLobbyTextSize - 1));
    EXPECT_EQ(RoomId(*client_, "echecs"), -1);
    EXPECT_EQ(client_->rating, 0);

    // A 40-character colour field is accepted, and the 400-character text is cut to
    // kLobbyChatTextSize - 1.
    Feed("MSG friends bob " + std::string(40, 'a') + " " + std::string(400, 'w') + "\n");
    EXPECT_EQ(std::strlen(client_->CopyChat(0).back().text),
              static_cast<std::size_t>(kLobbyChatTextSize - 1));
}

TEST(LobbyText, HexColoursAndTokens) {
    struct Case {
        const char* text;
        std::uint32_t r, g, b;
    };
    const Case cases[] = {
        {"00ff00", 0, 255, 0},          {"FF0000", 0, 0, 0}, {"0f", 15, 0, 0}, {"", 0, 0, 0},
        {"12345678", 0x12, 0x34, 0x56},
    };
    for (const Case& c : cases) {
        // Starting at 9 proves every component is written, even when the input has none.
        std::uint32_t r = 9, g = 9, b = 9;
        ParseHexColor(c.text, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.text;
        EXPECT_EQ(g, c.g) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
    }
    std::string many;
    // 150 tokens separated by tabs or double spaces. Only kLobbyMaxTokens are kept, the last being
    // t98, so extra tokens are dropped rather than merged.
    for (int i = 0; i < 150; i++) many += "t" + std::to_string(i) + (i % 2 ? "\t" : "  ");
    const auto tokens = LobbyTokenize(many);
    ASSERT_EQ(tokens.size(), static_cast<std::size_t>(kLobbyMaxTokens));
    EXPECT_EQ(tokens.back(), "t98");
    // \r is not a separator. \n is, and runs of separators give no empty tokens.
    EXPECT_EQ(LobbyTokenize("a\rb \n\n c"), (std::vector<std::string>{"a\rb", "c"}));
    // Reply keywords map to fixed indices into replies, and IsPushedKeyword sorts replies that
    // update state, such as OK_WHO, from those that only answer a command.
    EXPECT_EQ(LobbyReplyCode("KO_PARTY_DELETE"), 21);
    EXPECT_EQ(LobbyReplyCode("PARTY_EXPIRED"), 63);
    EXPECT_EQ(LobbyReplyCode("ok_login"), 0);
    EXPECT_TRUE(IsPushedKeyword("OK_WHO"));
    EXPECT_FALSE(IsPushedKeyword("OK_PARTY_END"));
}

// ---- The client against the development server on loopback ----

class LobbyServerTest : public testing::Test {
protected:
    // Chat on the global client persists across tests, so it is cleared here. The server listens
    // on port 0 and its real port is read back. alice is created as an operator and bob as an
    // ordinary account.
    void SetUp() override {
        SetLobbyTexts();
        for (auto& lines : g_lobbyClient.chats) lines.clear();
        ASSERT_TRUE(NetStartup());
        LobbyServerOptions options;
        options.port = 0;
        options.rooms = {"echecs", "lobby"};
        ASSERT_TRUE(server_.Start(options));
        server_.AddAccount("alice", "pw-alice", /*isOperator=*/true);
        server_.AddAccount("bob", "pw-bob");
        g_lobbyServerHost = "localhost";
        g_lobbyServerAddress = "127.0.0.1";
        g_lobbyServerPort = static_cast<std::uint32_t>(server_.Port());
    }
    // Both clients log out before the server stops.
    void TearDown() override {
        LobbyLogout();
        if (second_) second_->Logout();
        server_.Stop();
        NetCleanup();
    }
    // alice on g_lobbyClient, bob on a client of his own.
    void LoginBoth() {
        ASSERT_TRUE(LobbyConnect());
        ASSERT_EQ(LobbyLogin("alice", "pw-alice", "echecs", 4000), 0);
        second_ = std::make_unique<LobbyClient>();
        ASSERT_TRUE(second_->Connect());
        ASSERT_EQ(second_->Login("bob", "pw-bob", "echecs", 4001), 0);
        ASSERT_TRUE(Eventually([&] { return MembersOf(g_lobbyClient, "echecs").size() == 2; }));
    }
    LobbyServer server_;
    std::unique_ptr<LobbyClient> second_;
};

TEST_F(LobbyServerTest, AccountLoginRoomsAndChat) {
    ASSERT_TRUE(LobbyConnect());
    // Before login the room list holds only the built-in friends room.
    EXPECT_EQ(g_lobbyClient.CopyRooms().at(0).name, "friends");
    EXPECT_EQ(LobbyLogin("carol", "pw", "echecs", 4000), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "unknown");
    // Seven empty profile fields are followed by nick and password; an existing nick is refused
    // with "exists".
    EXPECT_EQ(LobbyCreateAccount("", "", "", "", "", "", "", "alice", "x"), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "exists");
    EXPECT_EQ(LobbyCreateAccount("", "", "", "", "", "", "", "carol", "pw"), 0);
    EXPECT_EQ(LobbyLogin("carol", "bad", "echecs", 4000), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "password");
    ASSERT_EQ(LobbyLogin("carol", "pw", "echecs", 4000), 0);
    EXPECT_STREQ(g_lobbyClient.currentRoom, "echecs");
    // After login there are three rooms: friends plus the server's two. A new account starts with
    // rating 1500.
    ASSERT_TRUE(Eventually([] { return g_lobbyClient.CopyRooms().size() == 3; }));
    EXPECT_EQ(RoomId(g_lobbyClient, "echecs"), 1);
    EXPECT_EQ(RoomId(g_lobbyClient, "lobby"), 2);
    EXPECT_EQ(MembersOf(g_lobbyClient, "echecs"), (std::vector<std::string>{"carol"}));
    EXPECT_TRUE(Eventually([] { return RatingOf(g_lobbyClient) == 1500; }));

    // An empty name and an unknown room both fail. After a successful join, the member list of the
    // old room empties.
    EXPECT_EQ(LobbyJoin(""), 1);
    EXPECT_EQ(LobbyJoin("nowhere"), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "unknown");
    ASSERT_EQ(LobbyJoin("lobby"), 0);
    EXPECT_STREQ(g_lobbyClient.currentRoom, "lobby");
    EXPECT_TRUE(Eventually([] { return MembersOf(g_lobbyClient, "echecs").empty(); }));
    EXPECT_EQ(MembersOf(g_lobbyClient, "lobby"), (std::vector<std::string>{"carol"}));

    // A typed TAB or newline cannot start another field or another command.
    ASSERT_EQ(LobbyMessage("hi there\n/partynew\t0"), 0);
    ASSERT_TRUE(Eventually([] { return !ChatTexts(g_lobbyClient, "lobby").empty(); }));
    // The newline and the tab arrive as spaces, so the text stays one chat line.
    EXPECT_EQ(ChatTexts(g_lobbyClient, "lobby").back(), "carol: hi there /partynew 0");

    // Exactly two lines containing "/join" reached the server, and no line started a separate
    // "/partynew" command from carol.
    const auto lines = server_.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("/join") != l.npos; }),
              2);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("carol /partynew", 0) == 0; }));
}

// A player who left a room while alice was in another is not listed there when she comes back: the
// room's member list is the one its "OK_WHO" names.
TEST_F(LobbyServerTest, ARoomRevisitedListsOnlyWhoIsThere) {
    LoginBoth();
    ASSERT_EQ(LobbyJoin("lobby"), 0);
    second_->Logout();
    // Waiting for the server's "/logout" ensures bob is gone from echecs before alice returns.
    ASSERT_TRUE(server_.WaitForLine("/logout", 2000));
    ASSERT_EQ(LobbyJoin("echecs"), 0);
    EXPECT_TRUE(Eventually([] { return MembersOf(g_lobbyClient, "echecs") == std::vector<std::string>{"alice"}; }))
        << MembersOf(g_lobbyClient, "echecs").size();
}

TEST_F(LobbyServerTest, PrivateMessagesFriendsWhoisAndBans) {
    LoginBoth();
    // An empty private message is accepted. An unknown nick fails with "offline", and a delivered
    // one shows in bob's current room.
    EXPECT_EQ(LobbyPrivateMessage("bob", ""), 0);
    EXPECT_EQ(LobbyPrivateMessage("bob", "psst"), 0);
    EXPECT_EQ(LobbyPrivateMessage("zed", "psst"), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "offline");
    ASSERT_TRUE(Eventually([&] { return !ChatTexts(*second_, "echecs").empty(); }));
    EXPECT_EQ(ChatTexts(*second_, "echecs").back(), "alice: psst");

    EXPECT_EQ(LobbyAddFriend("bob"), 0);
    EXPECT_TRUE(
        Eventually([] { return MembersOf(g_lobbyClient, "friends") == std::vector<std::string>{"bob"}; }));
    EXPECT_EQ(LobbyAddFriend("zed"), 1);
    EXPECT_EQ(LobbyDeleteFriend("bob"), 0);
    EXPECT_TRUE(Eventually([] { return MembersOf(g_lobbyClient, "friends").empty(); }));

    // Whois returns the server's text and also writes it as a chat line with an empty sender.
    EXPECT_STREQ(LobbyWhois("bob"), "[bob] online");
    EXPECT_TRUE(Eventually([] { return ChatTexts(g_lobbyClient, "echecs").back() == ":[bob] online"; }));
    EXPECT_STREQ(LobbyWhois("zed"), "Unknown");

    // A non-operator gets "denied", and banning an unknown nick fails.
    EXPECT_EQ(second_->Ban("alice"), 1);  // bob is no operator
    EXPECT_EQ(second_->ErrorText(), "denied");
    EXPECT_EQ(LobbyBan("zed"), 1);
    EXPECT_EQ(LobbyBan("bob"), 0);
    EXPECT_EQ(LobbyUnban("bob"), 0);

    // The other member leaving reaches the room list.
    second_->Logout();
    EXPECT_TRUE(
        Eventually([] { return MembersOf(g_lobbyClient, "echecs") == std::vector<std::string>{"alice"}; }));
}

TEST_F(LobbyServerTest, PartyMeetingStartsTheGameAndEndsWithRatings) {
    LoginBoth();
    // Joining before any party exists fails with "none".
    EXPECT_EQ(second_->PartyJoin(), 1);
    EXPECT_EQ(second_->ErrorText(), "none");

    ASSERT_EQ(LobbyPartyNew(true), 0);
    // LobbyPartyNew(true) sends "/partynew\t0", and a second party from the same player is refused
    // with "already".
    EXPECT_TRUE(server_.WaitForLine("/partynew\t0", 1000));
    EXPECT_EQ(LobbyPartyNew(false), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "already");
    ASSERT_TRUE(Eventually([&] { return !ChatTexts(*second_, "echecs").empty(); }));
    EXPECT_EQ(ChatTexts(*second_, "echecs").back(), "SYS:alice opens a game");

    ASSERT_EQ(second_->PartyJoin(), 0);
    // The joiner is given the creator's address and alice's game port 4000.
    EXPECT_STREQ(second_->PartyHostAddress(), "127.0.0.1");
    EXPECT_EQ(second_->PartyPort(), 4000u);
    EXPECT_EQ(LobbyWaitPartyBegin(), 0);
    EXPECT_EQ(ChatTexts(g_lobbyClient, "echecs").back(), "SYS:begins");

    // When both players report the creator as winner, ratings move by 16 each way: 1500 becomes
    // 1516 and 1484.
    LobbyPartyEnd(0);  // the creator won, as both players report
    second_->PartyEnd(0);
    EXPECT_TRUE(server_.WaitForLine("/partyend\t1\ttoto", 1000));
    EXPECT_TRUE(Eventually([&] { return RatingOf(g_lobbyClient) == 1516 && RatingOf(*second_) == 1484; }));
    EXPECT_EQ(server_.Rating("alice"), 1516);

    // The wrapper hands the joiner's address and port to the game link.
    ASSERT_EQ(second_->PartyNew(false), 0);
    EXPECT_TRUE(server_.WaitForLine("/partynew\t1", 1000));
    // Zeroing the port ensures that 4001 can only come from the join. The default port is put back
    // at the end because g_gamePort is global.
    g_gamePort = 0;
    ASSERT_EQ(LobbyPartyJoin(), 0);
    EXPECT_STREQ(g_partyHostAddress, "127.0.0.1");
    EXPECT_EQ(g_gamePort, 4001u);
    EXPECT_EQ(second_->WaitPartyBegin(), 0);
    g_gamePort = kNetDefaultPort;
}

TEST_F(LobbyServerTest, PartyDeletion) {
    LoginBoth();
    EXPECT_EQ(LobbyPartyDelete(), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "none");
    ASSERT_EQ(LobbyPartyNew(true), 0);
    ASSERT_EQ(LobbyPartyDelete(), 0);
    EXPECT_TRUE(server_.WaitForLine("/partydelete", 1000));
    EXPECT_TRUE(Eventually([&] { return ChatTexts(*second_, "echecs").back() == "SYS:deleted"; }));
    EXPECT_EQ(second_->PartyJoin(), 1);
}

// Answers arrive merged into one segment, or cut into pieces of a few bytes: nothing is lost either way.
TEST_F(LobbyServerTest, LinesSplitAndMergedAcrossReads) {
    struct Mode {
        bool merge;
        int split;
    };
    // Each mode sets how the server merges replies and how many bytes it cuts them into, and each
    // round runs a fresh connect and login.
    for (const Mode mode : {Mode{true, 0}, Mode{false, 3}, Mode{true, 7}}) {
        SCOPED_TRACE(mode.split);
        server_.SetMode(mode.merge, mode.split);
        ASSERT_TRUE(LobbyConnect());
        ASSERT_EQ(LobbyLogin("alice", "pw-alice", "echecs", 4000), 0);
        // The rating pushed right behind the login's reply lands in the login's room.
        EXPECT_TRUE(Eventually([] {
            const auto texts = ChatTexts(g_lobbyClient, "echecs");
            return std::find(texts.begin(), texts.end(), "SYS:Rating 1500") != texts.end();
        }));
        ASSERT_EQ(LobbyJoin("lobby"), 0);
        ASSERT_EQ(LobbyMessage("one two"), 0);
        EXPECT_TRUE(Eventually([] {
            return MembersOf(g_lobbyClient, "lobby") == std::vector<std::string>{"alice"} &&
                   RoomId(g_lobbyClient, "lobby") == 2 && RatingOf(g_lobbyClient) == 1500 &&
                   !ChatTexts(g_lobbyClient, "lobby").empty() &&
                   ChatTexts(g_lobbyClient, "lobby").back() == "alice: one two";
        }));
        LobbyLogout();
        // Waits until the server can no longer push to alice, so the next round's login starts
        // from a closed session.
        ASSERT_TRUE(Eventually([&] { return !server_.PushRaw("alice", ""); }));
    }
}

TEST_F(LobbyServerTest, LogoutAndReconnectKeepChatButNotRooms) {
    ASSERT_TRUE(LobbyConnect());
    ASSERT_EQ(LobbyLogin("alice", "pw-alice", "echecs", 4000), 0);
    ASSERT_EQ(LobbyMessage("remember me"), 0);
    ASSERT_TRUE(Eventually([] {
        const auto texts = ChatTexts(g_lobbyClient, "echecs");
        return !texts.empty() && texts.back() == "alice: remember me";
    }));
    LobbyLogout();
    // Logout clears connected. The chat of room 1 is counted to compare after reconnecting.
    EXPECT_EQ(g_lobbyClient.connected, 0u);
    const std::size_t lines = g_lobbyClient.CopyChat(1).size();
    EXPECT_TRUE(server_.WaitForLine("/logout", 1000));
    ASSERT_TRUE(LobbyConnect());
    // Reconnecting resets the rooms to friends alone but keeps the earlier chat.
    const auto rooms = g_lobbyClient.CopyRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].name, "friends");
    EXPECT_EQ(g_lobbyClient.CopyChat(1).size(), lines);
    LobbyClearRooms();
    EXPECT_TRUE(g_lobbyClient.CopyChat(0).empty());
    EXPECT_EQ(g_lobbyClient.CopyChat(1).size(),
              lines);  // beyond the highest room id, as the rooms were cleared
}

TEST_F(LobbyServerTest, DispatcherKeepsUpWithABurstAndSendsWho) {
    ASSERT_TRUE(LobbyConnect());
    ASSERT_EQ(LobbyLogin("alice", "pw-alice", "echecs", 4000), 0);
    std::string burst;
    // 1000 PLA lines pushed in one go must all be handled within one second.
    for (int i = 0; i < 1000; i++) burst += "PLA lobby user" + std::to_string(i) + "\n";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(server_.PushRaw("alice", burst));
    ASSERT_TRUE(Eventually([] { return MembersOf(g_lobbyClient, "lobby").size() == 1000; }, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);

    EXPECT_GT(g_lobbyClient.whoCountdown, 0);
    // Setting the countdown to 1 makes the next dispatch pass send "/who" for the current room,
    // after which the countdown is reloaded close to kLobbyWhoPasses.
    g_lobbyClient.whoCountdown = 1;
    EXPECT_TRUE(server_.WaitForLine("/who\techecs", 2000));
    EXPECT_GT(g_lobbyClient.whoCountdown, kLobbyWhoPasses - 200);
}

TEST_F(LobbyServerTest, AServerThatDiesFailsTheWaitingCommandAtOnce) {
    ASSERT_TRUE(LobbyConnect());
    ASSERT_EQ(LobbyLogin("alice", "pw-alice", "echecs", 4000), 0);
    // The server stays silent, and the killer thread drops alice only once "/partynew" has
    // arrived, so the loss comes while the command is waiting. The command must fail before the 2
    // s wait plus the reply limit.
    server_.SetSilent(true);
    std::thread killer([&] {
        server_.WaitForLine("/partynew", 2000);
        server_.Drop("alice");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LobbyPartyNew(true), 1);
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "disconnected");
    EXPECT_EQ(g_lobbyClient.connected, 0u);
    // After the loss, later commands fail at once.
    EXPECT_EQ(LobbyJoin("lobby"), 1);
}

// A silent server fails the command after the limit; its late reply does not end the next wait early.
TEST_F(LobbyServerTest, ASilentServerTimesOutAndItsLateReplyIsNotTakenForTheNext) {
    ASSERT_TRUE(LobbyConnect());
    ASSERT_EQ(LobbyLogin("alice", "pw-alice", "echecs", 4000), 0);
    // The global reply limit is lowered for this test and restored at the end.
    g_lobbyClient.replyLimitMs = 300;
    server_.SetSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LobbyAddFriend("bob"), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "timeout");
    // A wait for the party to begin also times out, with the same error text.
    EXPECT_EQ(LobbyWaitPartyBegin(), 1);
    EXPECT_EQ(g_lobbyClient.ErrorText(), "timeout");

    // The late reply does set its flag, yet the next add still fails, so a stale flag is not taken
    // as the answer.
    ASSERT_TRUE(server_.PushRaw("alice", "OK_ADD_FRIEND\n"));
    ASSERT_TRUE(Eventually([] { return FlagOf(g_lobbyClient, kLobbyOkAddFriend) != 0; }, 10000ms));
    EXPECT_EQ(LobbyAddFriend("carl"), 1);
    g_lobbyClient.replyLimitMs = kLobbyReplyLimitMs;
}

TEST(LobbyConnectTest, NoServerMeansNoConnectionAndNoThreads) {
    ASSERT_TRUE(NetStartup());
    g_lobbyServerHost = "127.0.0.1";
    g_lobbyServerAddress = "127.0.0.1";
    g_lobbyServerPort = static_cast<std::uint32_t>(FreeTcpPort());
    LobbyClient client;
    // With no listener, Connect fails, no receive thread is left and a send returns 1.
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.connected, 0u);
    EXPECT_EQ(client.receiveThread, nullptr);
    EXPECT_EQ(client.SendMessage("hello"), 1);
    NetCleanup();
}

// ---- A server that goes away or floods: the client notices and lets go of the connection ----

class LobbyLossTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        const int port = FreeTcpPort();
        ASSERT_TRUE(listener_.Listen(port));
        g_lobbyServerHost = "127.0.0.1";
        g_lobbyServerAddress = "127.0.0.1";
        g_lobbyServerPort = static_cast<std::uint32_t>(port);
        // Traces are cleared so TraceSeen only sees what this test produced.
        ClearTraces();
    }
    void TearDown() override {
        client_.Logout();
        NetCleanup();
    }
    RawConnection Accept() { return listener_.Accept(2000); }
    // Reads what the client sends until a line starting so arrives.
    static bool ReadLine(RawConnection& server, const std::string& start) {
        std::vector<std::uint8_t> bytes;
        const auto end = std::chrono::steady_clock::now() + 2000ms;
        while (std::chrono::steady_clock::now() < end) {
            server.Receive(bytes, 50);
            if (std::string(bytes.begin(), bytes.end()).find(start) != std::string::npos) return true;
        }
        return false;
    }
    RawListener listener_;
    LobbyClient client_;
};

// Every "/who" of an answering server keeps the connection; a server that stays silent from one
// "/who" to the next is taken as gone.
TEST_F(LobbyLossTest, ASilentServerIsLostAtTheNextWho) {
    ASSERT_TRUE(client_.Connect());
    RawConnection server = Accept();
    ASSERT_TRUE(server.IsOpen());
    // A countdown of 0 forces "/who" on the next pass. The reply sets heardSinceWho, which keeps
    // the second "/who" from counting as lost.
    client_.whoCountdown = 0;
    ASSERT_TRUE(ReadLine(server, "/who"));
    ASSERT_TRUE(server.Send("OK_WHO echecs ann\n"));
    ASSERT_TRUE(Eventually([&] { return client_.heardSinceWho != 0; }));
    client_.whoCountdown = 0;
    ASSERT_TRUE(ReadLine(server, "/who"));
    EXPECT_EQ(client_.connected, 1u);
    // Nothing has arrived since the second "/who", so the third one drops the connection.
    client_.whoCountdown = 0;
    EXPECT_TRUE(Eventually([&] { return client_.connected == 0; }));
    EXPECT_TRUE(TraceSeen("nothing arrived since the last /who"));
    EXPECT_EQ(client_.SendMessage("hello"), 1);
    EXPECT_EQ(client_.ErrorText(), "disconnected");
}

// The dispatcher alone, so that the failed send is what notices the loss.
TEST_F(LobbyLossTest, AFailedSendLosesTheConnection) {
    // Only the socket is opened, without threads, and connected and the countdown are set by hand.
    // The dispatch passes therefore send only the queued lines, until one fails on the reset
    // socket.
    ASSERT_TRUE(client_.ConnectSocket("127.0.0.1"));
    RawConnection server = Accept();
    ASSERT_TRUE(server.IsOpen());
    server.Reset();
    client_.connected = 1;
    client_.whoCountdown = kLobbyWhoPasses;
    for (int i = 0; i < 3 && client_.connected; i++) {
        client_.QueueLine("/msg\thello\n");
        client_.DispatchPass();
    }
    EXPECT_EQ(client_.connected, 0u);
    EXPECT_TRUE(TraceSeen("cannot be sent"));
}

// A server that pushes valid lines faster than they are handled is dropped once the waiting lines pass
// their bound, and what waited is let go.
TEST_F(LobbyLossTest, AFloodingServerIsDroppedAtTheQueueBound) {
    ASSERT_TRUE(client_.Connect());
    RawConnection server = Accept();
    ASSERT_TRUE(server.IsOpen());
    std::string block;
    // Each block is at least 64 KiB of valid PLA lines. The flood sends four times the queue
    // limit, or stops at the first failed send.
    for (int i = 0; block.size() < 64 * 1024; i++) block += "PLA lobby user" + std::to_string(i) + "\n";
    std::thread flood([&] {
        for (std::size_t sent = 0; sent < 4 * kLobbyReceiveQueueLimit; sent += block.size())
            if (!server.Send(block)) return;
    });
    EXPECT_TRUE(Eventually([&] { return client_.connected == 0; }, 10000ms));
    // The client must close its side, and what it had queued must be released, leaving
    // receivedBytes within the limit.
    EXPECT_TRUE(server.WaitClosed(5000));
    flood.join();
    EXPECT_TRUE(TraceSeen("faster than its lines are handled"));
    std::lock_guard lock(client_.receivedLock);
    EXPECT_TRUE(client_.received.empty());
    EXPECT_LE(client_.receivedBytes, kLobbyReceiveQueueLimit);
}

// ---- Where the lobby server is ----

class LobbyEndpointTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id. The variable is unset and the defaults restored,
        // so no outside setting leaks in.
        folder_ = std::filesystem::temp_directory_path() / ("lobby-endpoint-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        ini_ = (folder_ / "repertoire.ini").string();
        unsetenv(kLobbyServerVariable);
        SetDefaults();
    }
    void TearDown() override {
        unsetenv(kLobbyServerVariable);
        SetDefaults();
        std::filesystem::remove_all(folder_);
    }
    static void SetDefaults() {
        g_lobbyServerHost = "localhost";
        g_lobbyServerAddress = "127.0.0.1";
        g_lobbyServerPort = kLobbyDefaultServerPort;
    }
    void WriteIni(const std::string& text) {
        std::FILE* file = std::fopen(ini_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
    // Joins host, address and port, so one string comparison checks all three.
    static std::string Endpoint() {
        return g_lobbyServerHost + "|" + g_lobbyServerAddress + "|" + std::to_string(g_lobbyServerPort);
    }
    std::filesystem::path folder_;
    std::string ini_;
};

TEST_F(LobbyEndpointTest, HostAndPortTexts) {
    // Without a port, the default 2121 applies. Spaces around the text are trimmed and the host
    // doubles as the address. Ports must be whole numbers from 1 to 65535; a rejected text returns
    // false and leaves the defaults.
    const struct {
        const char* text;
        bool taken;
        const char* endpoint;
    } rows[] = {
        {"lobby.example.org", true, "lobby.example.org|lobby.example.org|2121"},
        {"  10.1.2.3:2200 ", true, "10.1.2.3|10.1.2.3|2200"},
        {"host:65535", true, "host|host|65535"},
        {"", false, nullptr},
        {"   ", false, nullptr},
        {":2121", false, nullptr},
        {"host:", false, nullptr},
        {"host:0", false, nullptr},
        {"host:65536", false, nullptr},
        {"host:21x", false, nullptr},
        {"host:-1", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        SetDefaults();
        EXPECT_EQ(SetLobbyServer(row.text), row.taken);
        EXPECT_EQ(Endpoint(), row.taken ? row.endpoint : "localhost|127.0.0.1|2121");
    }
    SetDefaults();
    // A text of kLobbyTextSize characters is refused.
    EXPECT_FALSE(SetLobbyServer(std::string(kLobbyTextSize, 'h')));
    EXPECT_EQ(Endpoint(), "localhost|127.0.0.1|2121");
}

TEST_F(LobbyEndpointTest, TheIniEntryThenTheEnvironmentOverrideTheBuiltInEndpoint) {
    // No ini file exists yet, so the defaults stay.
    ReadLobbyServerSetting(ini_.c_str());
    EXPECT_EQ(Endpoint(), "localhost|127.0.0.1|2121");
    WriteIni("[Path]\nGamePath=c:\\ZUM Games\\\n[Lobby]\nServer=ini-host:3000\n");
    ReadLobbyServerSetting(ini_.c_str());
    EXPECT_EQ(Endpoint(), "ini-host|ini-host|3000");
    SetDefaults();
    setenv(kLobbyServerVariable, "env-host", 1);
    ReadLobbyServerSetting(ini_.c_str());
    EXPECT_EQ(Endpoint(), "env-host|env-host|2121");
    // A value that cannot be read leaves what was in force.
    SetDefaults();
    // The defaults were just restored, yet the result is the ini entry. An unreadable environment
    // value therefore falls back to the ini setting, not to the built-in one.
    setenv(kLobbyServerVariable, "env-host:99999", 1);
    ReadLobbyServerSetting(ini_.c_str());
    EXPECT_EQ(Endpoint(), "ini-host|ini-host|3000");
}

// The client reaches a server only known through the environment.
TEST_F(LobbyEndpointTest, TheClientConnectsWhereTheSettingPoints) {
    ASSERT_TRUE(NetStartup());
    RawListener listener;
    const int port = FreeTcpPort();
    ASSERT_TRUE(listener.Listen(port));
    setenv(kLobbyServerVariable, ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    ReadLobbyServerSetting(ini_.c_str());
    LobbyClient client;
    EXPECT_TRUE(client.Connect());
    EXPECT_TRUE(listener.Accept(2000).IsOpen());
    client.Logout();
    NetCleanup();
}

// ---- A hostile server: whatever it sends, the client neither crashes nor writes past a buffer ----

struct HostileCase {
    // For each case, the command runs on its own thread; the pieces follow once its line has
    // arrived, 30 ms apart. The server side can then close, and the check runs after a further 50
    // ms.
    const char* name;
    std::function<int(LobbyClient&)> command;
    std::vector<std::string> pieces;  // sent one after another, a little apart
    bool closeAfter;
    int result;
    std::function<void(LobbyClient&)> check;
};

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// Login with fixed arguments, so cases differ only in what the server answers.
int Login(LobbyClient& c) {
    return c.Login("alice", "pw", "echecs", 4000);
}
int PartyJoin(LobbyClient& c) {
    return c.PartyJoin();
}

TEST(LobbyHostileServer, Table) {
    SetLobbyTexts();
    const std::vector<HostileCase> cases = {
        {"reply split across reads", Login, {"OK_LO", "GIN\n"}, false, 0, nullptr},
        {"reply and push in one segment",
         Login,
         {"OK_LOGIN\nPLA echecs carl\n"},
         false,
         0,
         [](LobbyClient& c) { EXPECT_EQ(MembersOf(c, "echecs"), std::vector<std::string>{"carl"}); }},
        {"failure without its text",
         Login,
         {"KO_LOGIN\n"},
         false,
         1,
         [](LobbyClient& c) { EXPECT_EQ(c.ErrorText(), ""); }},
        {"overlong failure text",
         Login,
         {"KO_LOGIN " + Repeat('e', 3000) + "\n"},
         false,
         1,
         [](LobbyClient& c) {
             // An overlong failure text is kept, cut to kLobbyTextSize - 1.
             EXPECT_EQ(c.ErrorText().size(), static_cast<std::size_t>(kLobbyTextSize - 1));
         }},
        {"overlong tokens as room and nick",
         Login,
         {"PLA " + Repeat('r', 8000) + " " + Repeat('n', 8000) + "\nOK_LOGIN\n"},
         false,
         0,
         [](LobbyClient& c) {
             // The pushed room with the cut name is added next to friends.
             const auto rooms = c.CopyRooms();
             ASSERT_EQ(rooms.size(), 2u);
             EXPECT_EQ(rooms[1].name.size(), static_cast<std::size_t>(kLobbyTextSize - 1));
         }},
        {"unknown keywords", Login, {"HELLO there\nOK_CMD\n\n   \nOK_LOGIN\n"}, false, 0, nullptr},
        {"short colour",
         Login,
         {"MSG friends bob 0f hi\nOK_LOGIN\n"},
         false,
         0,
         [](LobbyClient& c) {
             // A two-digit colour sets red to 15 and leaves green at 0.
             const auto chat = c.CopyChat(0);
             ASSERT_EQ(chat.size(), 1u);
             EXPECT_EQ(chat[0].r, 15u);
             EXPECT_EQ(chat[0].g, 0u);
         }},
        {"a hundred rooms",
         Login,
         {[] {
             // 100 rooms arrive before the reply that ends the login.
             std::string s;
             for (int i = 0; i < 100; i++) s += "ROO r" + std::to_string(i) + " 2\n";
             return s + "OK_LOGIN\n";
         }()},
         false,
         0,
         [](LobbyClient& c) { EXPECT_EQ(c.CopyRooms().size(), static_cast<std::size_t>(kLobbyChatRooms)); }},
        {"line longer than the buffer",
         Login,
         {Repeat('z', kLobbyReceiveSize + 100) + " BEGIN_PARTY\nOK_LOGIN\n"},
         false,
         0,
         [](LobbyClient& c) { EXPECT_EQ(FlagOf(c, kLobbyBeginParty), 0u); }},
        {"NUL inside a line",
         Login,
         {WithNul("PLA echecs ca\0rl\nOK_LOGIN\n")},
         false,
         0,
         [](LobbyClient& c) { EXPECT_EQ(MembersOf(c, "echecs"), std::vector<std::string>{"ca"}); }},
        {"chat carrying a push",
         Login,
         {"MSG friends eve 000000 x PLA echecs mallory\nOK_LOGIN\n"},
         false,
         0,
         [](LobbyClient& c) { EXPECT_EQ(c.CopyRooms().size(), 1u); }},
        {"party join without address", PartyJoin, {"OK_PARTY_JOIN\n"}, false, 1, nullptr},
        {"party join without port", PartyJoin, {"OK_PARTY_JOIN 127.0.0.1\n"}, false, 1, nullptr},
        {"party join port abc", PartyJoin, {"OK_PARTY_JOIN 127.0.0.1 abc\n"}, false, 1, nullptr},
        {"party join port 99999", PartyJoin, {"OK_PARTY_JOIN 127.0.0.1 99999\n"}, false, 1, nullptr},
        {"party join port -1", PartyJoin, {"OK_PARTY_JOIN 127.0.0.1 -1\n"}, false, 1, nullptr},
        {"party join overlong address",
         PartyJoin,
         {"OK_PARTY_JOIN " + Repeat('1', 700) + " 80\n"},
         false,
         1,
         [](LobbyClient& c) { EXPECT_STREQ(c.PartyHostAddress(), ""); }},
        {"party join",
         PartyJoin,
         {"OK_PARTY_JOIN 127.0.0.1 4100\n"},
         false,
         0,
         [](LobbyClient& c) {
             // The join's address and port are stored only when both parse.
             EXPECT_STREQ(c.PartyHostAddress(), "127.0.0.1");
             EXPECT_EQ(c.PartyPort(), 4100u);
         }},
        {"whois with one token",
         [](LobbyClient& c) { return std::strcmp(c.Whois("bob"), "[bob] "); },
         {"OK_WHOIS\n"},
         false,
         0,
         nullptr},
        {"connection closed mid-line",
         Login,
         {"OK_LOG"},
         true,
         1,
         [](LobbyClient& c) {
             // A close in the middle of a reply fails the command as disconnected and clears
             // connected.
             EXPECT_EQ(c.ErrorText(), "disconnected");
             EXPECT_EQ(c.connected, 0u);
         }},
        {"connection closed after the reply", Login, {"OK_LOGIN\n"}, true, 0, nullptr},
    };
    ASSERT_TRUE(NetStartup());
    // Each case gets a fresh listener, port and client, so nothing carries over between cases.
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawListener listener;
        const int port = FreeTcpPort();
        ASSERT_TRUE(listener.Listen(port));
        g_lobbyServerHost = "127.0.0.1";
        g_lobbyServerAddress = "127.0.0.1";
        g_lobbyServerPort = static_cast<std::uint32_t>(port);
        auto client = std::make_unique<LobbyClient>();
        ASSERT_TRUE(client->Connect());
        RawConnection server = listener.Accept(2000);
        ASSERT_TRUE(server.IsOpen());
        int result = -1;
        const auto start = std::chrono::steady_clock::now();
        // The command blocks until a reply or a limit, so it runs apart from the thread acting as
        // the server.
        std::thread command([&] { result = c.command(*client); });
        std::vector<std::uint8_t> line;
        // Reads until a newline arrives, so the pieces go out only after the command's line was
        // sent.
        while (std::find(line.begin(), line.end(), '\n') == line.end() && server.Receive(line, 2000)) {}
        for (const std::string& piece : c.pieces) {
            EXPECT_TRUE(server.Send(piece));
            std::this_thread::sleep_for(30ms);
        }
        if (c.closeAfter) server.Close();
        command.join();
        EXPECT_EQ(result, c.result);
        // Every case, including the failing ones, must finish within 5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
        if (c.check) {
            // The pause lets pushes that came after the reply be handled before the check looks.
            std::this_thread::sleep_for(50ms);
            c.check(*client);
        }
        client->Logout();
    }
    NetCleanup();
}

}  // namespace
