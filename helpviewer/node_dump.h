#pragma once
// Plain-text listings of a parsed page and its stylesheet tree, one line per node or rule, for the
// htmldump tool and the tests.

#include <string>

class HtmlDocument;
struct StyleRule;

// "#3 MARK P begin class -1", "#4 TEXT \"Hello\"", then the title and the document's colours.
std::string DumpNodes(const HtmlDocument& document);
// One line per selector step, indented by its depth, with the properties of the rule it ends.
std::string DumpStyles(const StyleRule* root);
const char* StyleName(int code);
