// helpcheck HTMLFOLDER: lints the help pages and stylesheets of a folder with the viewer's own parser
// and layout, plus the rules that keep a page inside what that parser reads: known tags and attributes
// written exactly name="value", known entities, ASCII text, no text run directly before a picture,
// links and pictures that exist and decode, pages shorter than the canvas. Prints "file:line: message"
// lines and "N pages, M problems"; exits 1 when there is a problem.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpviewer/page_render.h"
#include "platform/win32/files.h"

namespace {

namespace fs = std::filesystem;

// CheckRendered lays pages out on a 10000-pixel-tall canvas; a page 9900 pixels tall or more is
// reported.
constexpr int kTallestPage = 9900;

// Names are compared after lowercasing, closing tags with their slash; any tag missing here is
// reported as unknown.
const std::set<std::string> kTags = {
    "html", "/html", "title", "/title", "link", "body", "/body", "p", "/p", "br", "hr", "div", "/div", "a", "/a",
    "img", "b", "/b", "strong", "/strong", "i", "/i", "u", "/u", "ul", "/ul", "ol", "/ol", "li", "/li", "dl",
    "/dl", "dt", "/dt", "dd", "/dd", "table", "/table", "colgroup", "/colgroup", "col", "tbody", "/tbody",
    "tr", "/tr", "td", "/td", "h1", "/h1", "h2", "/h2", "h3", "/h3", "h4", "/h4", "h5", "/h5", "h6", "/h6"};
const std::set<std::string> kAttributes = {"rel", "href", "src", "class", "bgcolor", "text", "align"};
// The name between '&' and the next ';' must be one of these, numeric references included.
const std::set<std::string> kEntities = {"nbsp", "lt", "gt", "eacute", "ocirc", "icirc", "igrave", "acirc",
                                         "ecirc", "agrave", "egrave", "ccedil", "ugrave", "#8211", "#8217",
                                         "#8220", "#8221"};

// Each problem is printed at once and counted; main's exit code and summary line come from the
// count.
struct Report {
    int problems = 0;
    void Problem(const std::string& file, int line, const std::string& message) {
        std::printf("%s:%d: %s\n", file.c_str(), line, message.c_str());
        problems++;
    }
};

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int LineAt(const std::string& text, size_t offset) {
    return 1 + int(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// Attributes as the parser reads them: pairs name="value" one blank apart.
void CheckAttributes(const std::string& file, int line, const std::string& attributes, Report* report) {
    // Walks the pairs left to right and stops at the first fault in a tag. For href="a.html"
    // class="x": '=' at 4, closing quote at 12, then a blank at 13 followed by 'c', so scanning
    // resumes at 14.
    size_t at = 0;
    while (at < attributes.size()) {
        const size_t equals = attributes.find('=', at);
        // The quote must follow '=' directly; name=value without quotes, or name = "value", fails
        // here.
        if (equals == std::string::npos || attributes.compare(equals, 2, "=\"") != 0) {
            report->Problem(file, line, "attribute not written as name=\"value\": " + attributes.substr(at));
            return;
        }
        const std::string name = Lower(attributes.substr(at, equals - at));
        if (!kAttributes.count(name)) report->Problem(file, line, "unknown attribute " + name);
        const size_t close = attributes.find('"', equals + 2);
        if (close == std::string::npos) {
            report->Problem(file, line, "attribute value not closed");
            return;
        }
        at = close + 1;
        if (at < attributes.size()) {
            // Exactly one blank and then a non-blank must follow a value; a single trailing blank
            // also fails, since nothing follows it.
            if (attributes[at] != ' ' || at + 1 >= attributes.size() || attributes[at + 1] == ' ') {
                report->Problem(file, line, "attributes must be one blank apart");
                return;
            }
            at++;
        }
    }
}

void CheckPageText(const std::string& file, const std::string& text, Report* report) {
    // Byte-wise pass: each non-ASCII byte is its own problem, and an '&' with no ';' after it
    // yields an empty name, reported as "&;".
    for (size_t i = 0; i < text.size(); i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 128) report->Problem(file, LineAt(text, i), "non-ASCII byte");
        if (c == '&') {
            const size_t semicolon = text.find(';', i);
            const std::string name = semicolon == std::string::npos ? "" : text.substr(i + 1, semicolon - i - 1);
            if (!kEntities.count(name)) report->Problem(file, LineAt(text, i), "unknown entity &" + name + ";");
        }
    }
    // runStart marks where text began after the previous tag, so run holds exactly the text
    // between two tags.
    size_t runStart = 0;
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
        const size_t close = text.find('>', open);
        const int line = LineAt(text, open);
        if (close == std::string::npos) {
            report->Problem(file, line, "tag not closed");
            return;
        }
        const std::string tag = text.substr(open + 1, close - open - 1);
        // The name ends at a blank or newline only: <img\tsrc="x"> yields one whole unknown name.
        const size_t space = tag.find_first_of(" \n");
        const std::string name = Lower(tag.substr(0, space));
        const std::string run = text.substr(runStart, open - runStart);
        // runStart moves on before the unknown-tag continue, so even an unknown tag ends the run.
        runStart = close + 1;
        // <br/> is reported twice: as self-closing, and as the unknown name "br/", since no blank
        // splits it off.
        if (!tag.empty() && tag.back() == '/') report->Problem(file, line, "self-closing tag: " + tag);
        if (!kTags.count(name)) {
            report->Problem(file, line, "unknown tag <" + name + ">");
            continue;
        }
        // Only whitespace may stand between the previous tag and an <img>.
        if (name == "img" && run.find_first_not_of(" \t\r\n") != std::string::npos)
            report->Problem(file, line, "text directly before a picture is dropped");
        if (run.size() >= 2000) report->Problem(file, line, "text run longer than 2,000 bytes");
        if (space != std::string::npos) CheckAttributes(file, line, tag.substr(space + 1), report);
    }
}

void CheckStylesheet(const std::string& file, const std::string& text, Report* report) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        const size_t brace = line.find('}');
        // A line holding '}' must hold nothing else but blanks, tabs and braces.
        if (brace != std::string::npos && line.find_first_not_of(" \t}") != std::string::npos)
            report->Problem(file, number, "\"}\" must stand on its own line");
        const size_t colon = line.find(':');
        // Any line with a colon that mentions "color", background-color included, must have '#' as
        // the first non-blank after the colon.
        if (colon != std::string::npos && line.find("color") != std::string::npos) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            if (value == std::string::npos || line[value] != '#')
                report->Problem(file, number, "colours are read only as #rrggbb");
        }
        const size_t dot = line.find('.');
        // On selector lines the class runs from the dot to the next blank or '{'; only section and
        // article are accepted.
        if (line.find('{') != std::string::npos && dot != std::string::npos) {
            const std::string name = line.substr(dot + 1, line.find_first_of(" {", dot) - dot - 1);
            if (name != "section" && name != "article") report->Problem(file, number, "unknown class ." + name);
        }
    }
}

void CheckRendered(const std::string& folder, const std::string& name, Report* report) {
    HtmlViewer viewer;
    const RenderedPage page = RenderPage(viewer, folder, name, 1024, 10000, false);
    if (!page.opened) {
        report->Problem(name, 1, "the viewer cannot open the page");
        return;
    }
    if (!viewer.stylesheetPath.empty() && !viewer.styleRoot)
        report->Problem(name, 1, "stylesheet " + viewer.stylesheetPath + " not read");
    if (page.pageHeight >= kTallestPage)
        report->Problem(name, 1, "page " + std::to_string(page.pageHeight) + " pixels tall");
    if (page.imagesLoaded != page.imageCount)
        report->Problem(name, 1, std::to_string(page.imageCount - page.imagesLoaded) + " picture(s) do not load");
    // Each link faces three tests in turn: its target exists, it was laid out with a nonzero size,
    // and a hit test at its centre returns this same link, which fails when another link covers
    // that point.
    for (const HtmlLink* link : viewer.links) {
        const std::string target = link->GetTarget();
        if (!viewer.PageExists(target.c_str())) report->Problem(name, 1, "link to a missing page: " + target);
        else if (link->width < 1 || link->height < 1) report->Problem(name, 1, "link not laid out: " + target);
        else if (viewer.LinkAt(link->x + link->width / 2, link->y + link->height / 2) != link)
            report->Problem(name, 1, "link cannot be clicked: " + target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: helpcheck HTMLFOLDER\n");
        return 1;
    }
    UseRuntimeBesideProgram();
    const fs::path folder = argv[1];
    std::error_code error;
    std::vector<fs::path> files;
    // The error_code overloads turn an unreadable folder into a message here rather than an
    // exception.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) files.push_back(it->path());
    if (error) {
        std::fprintf(stderr, "helpcheck: cannot read %s\n", argv[1]);
        return 1;
    }
    // Directory order is unspecified; sorting gives the report a fixed order.
    std::sort(files.begin(), files.end());
    Report report;
    int pages = 0;
    for (const fs::path& path : files) {
        const std::string extension = Lower(path.extension().string());
        const std::string name = path.filename().string();
        // Stylesheets get only the text check; HTML pages are counted, text-checked and rendered,
        // and any other file is ignored.
        if (extension == ".css") CheckStylesheet(name, ReadFile(path), &report);
        if (extension != ".html") continue;
        pages++;
        CheckPageText(name, ReadFile(path), &report);
        CheckRendered(folder.string() + "/", name, &report);
    }
    if (!fs::exists(folder / "index.html")) report.Problem("index.html", 0, "the start page is missing");
    std::printf("%d pages, %d problems\n", pages, report.problems);
    return report.problems > 0 ? 1 : 0;
}
