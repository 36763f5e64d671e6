/*
 * Tests the text readers that turn script sections into one statement per line:
 * RewriteIfStatements, ReadSectionStatements, and ReadMacroSection followed by ParseMacros. The
 * section readers take the script and a position, which they advance past the text they consumed.
 * Each reader returns malloc'd text that the caller frees.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "shaderscript/compiler.h"

namespace {

TEST(SectionReaders, IfRewrite) {
    struct Case {
        const char* text;
        const char* rewritten;
    } cases[] = {
        {"if(a>b){x=c;y=d;}else{x=e;};",
         "ifelse.x=sge(a,b)\nifelse.y=trigo_cst.z-ifelse.x\nx=(c)*ifelse.x+(e)*ifelse.y\n"
         "y=(d)*ifelse.x+(y)*ifelse.y\n\n"},
        {"if(a<b){x=c;};",
         "ifelse.x=sge(b,a)\nifelse.y=trigo_cst.z-ifelse.x\nx=(c)*ifelse.x+(x)*ifelse.y\n\n"},
        {"if(a>b){}else{z=c;};",
         "ifelse.x=sge(a,b)\nifelse.y=trigo_cst.z-ifelse.x\nz=(z)*ifelse.x+(c)*ifelse.y\n\n"},
        {"u=v;w=u;", "u=v\nw=u\n"},
        {"", ""},
    };
    // An if becomes a blend. ifelse.x holds sge of the condition and ifelse.y its complement from
    // trigo_cst.z, and each assigned variable mixes both branches. A missing branch uses the
    // variable itself, and a<b is written as sge(b,a).
    for (const Case& c : cases) {
        char* text = RewriteIfStatements(c.text);
        EXPECT_STREQ(text, c.rewritten) << c.text;
        free(text);
    }
}

TEST(SectionReaders, SectionStatementsStopAtTheNextHeader) {
    const char* script = "\n\t\tu = half + half*u ;\n\t\tv=u;;\n\t[RENDER_STATE]\n\t\tCull\tCw\n[END]";
    int position = 0;
    char* text = ReadSectionStatements(script, position);
    // Whitespace is dropped and each ';' ends a line, so ';;' gives an empty line. The position
    // stops at the newline before the header.
    EXPECT_STREQ(text, "u=half+half*u\nv=u\n\n");
    EXPECT_STREQ(script + position, "\n\t[RENDER_STATE]\n\t\tCull\tCw\n[END]");
    free(text);

    // A statement without its ';' runs into the header.
    const char* unterminated = "a=b\n[END]\n";
    position = 0;
    text = ReadSectionStatements(unterminated, position);
    // Without a ';' the newline is dropped and the header text joins the statement.
    EXPECT_STREQ(text, "a=b[END]\n");
    free(text);
}

TEST(SectionReaders, MacroDefinitionsOnTheirOwnLines) {
    const char* script = "\n  sq(p){x=p*p;x}\n\n  add2(q){y=q+q;\n y}\n[TECHNIQUE]";
    int position = 0;
    char* text = ReadMacroSection(script, position);
    EXPECT_STREQ(script + position, "[TECHNIQUE]");
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->ParseMacros(text);
    free(text);
    ASSERT_EQ(compiler->macros.count, 2);
    EXPECT_STREQ(compiler->macros.first->data.name, "sq");
    EXPECT_STREQ(compiler->macros.first->data.parameters, "p");
    EXPECT_STREQ(compiler->macros.first->data.body, "x=p*p\nx");
    EXPECT_STREQ(compiler->macros.last->data.name, "add2");
    // A newline inside a body stays as an extra empty line next to the line break from ';'.
    EXPECT_STREQ(compiler->macros.last->data.body, "y=q+q\n\ny");
    delete compiler;
}

}  // namespace
