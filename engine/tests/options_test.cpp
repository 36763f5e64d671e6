/*
 * Tests RendererOptions, a list of named integer options: Add returns the entry for a known name
 * or appends one, Find and Get match names exactly, and Get reads -666 for any name not found. The
 * fixture's destructor clears the list after each test.
 */
#include "engine/options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Options : ::testing::Test {
    RendererOptions registry;
    ~Options() override { registry.options.Clear(); }
};

TEST_F(Options, AddReturnsTheExistingOption) {
    RendererOption* a = registry.Add("Texture : max width");
    a->value = 1024;
    RendererOption* b = registry.Add("Shadows : draw");
    b->value = 1;
    EXPECT_EQ(registry.Add("Texture : max width"), a);
    EXPECT_EQ(a->value, 1024);
    EXPECT_EQ(registry.options.count, 2);
    EXPECT_EQ(registry.Find("Shadows : draw"), b);
    EXPECT_EQ(registry.Get("Texture : max width"), 1024);
    // The first list node holds the hash that NameHash computes for the name.
    EXPECT_EQ(registry.options.first->data.hash, a->NameHash());
}

TEST_F(Options, MissingNamesReadAsMinus666) {
    EXPECT_EQ(registry.Get(""), -666);
    registry.Add("Shadows : draw")->value = 3;
    EXPECT_EQ(registry.Get("shadows : draw"), -666);
    EXPECT_EQ(registry.Find("Shadows"), nullptr);
    EXPECT_EQ(registry.Get("Shadows : draw "), -666);
}

// Names with the same bytes in another order stay separate entries, so lookups cannot rest on a
// byte sum; the empty name hashes to 0.
TEST_F(Options, EqualByteSumsAreToldApart) {
    registry.Add("ab")->value = 1;
    registry.Add("ba")->value = 2;
    EXPECT_EQ(registry.options.count, 2);
    EXPECT_EQ(registry.Get("ab"), 1);
    EXPECT_EQ(registry.Get("ba"), 2);
    EXPECT_EQ(registry.Add("")->NameHash(), 0);
}

// Names are stored cut to 63 characters, and a second Add of the same long name finds that entry
// instead of appending.
TEST_F(Options, OverlongNamesAreKeptToTheirFirst63Characters) {
    std::string name(100, 'x');
    RendererOption* option = registry.Add(name.c_str());
    EXPECT_EQ(std::string(option->name), std::string(63, 'x'));
    EXPECT_EQ(registry.Add(name.c_str()), option);
    EXPECT_EQ(registry.options.count, 1);
}

}  // namespace
