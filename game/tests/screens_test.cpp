#include "game/screens.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Scenario scripts name screens by name or by number; each screen's name reads back as that screen.
TEST(ScreenNames, EveryScreenReadsBackByNameAndByNumber) {
    for (const ScreenState screen : {kScreenMainMenu, kScreenNewGame, kScreenStartGame, kScreenOptions, kScreenCredits,
                                     kScreenLobby, kScreenResumeGame, kScreenNetworkMenu, kScreenLanSetup,
                                     kScreenRanking, kScreenHelp}) {
        const std::string name = ScreenName(screen);
        ASSERT_NE(name, "unknown") << screen;
        ScreenState byName = kScreenMainMenu, byNumber = kScreenMainMenu;
        EXPECT_TRUE(ScreenFromText(name, &byName));
        EXPECT_EQ(byName, screen) << name;
        EXPECT_TRUE(ScreenFromText(std::to_string(static_cast<int>(screen)), &byNumber));
        EXPECT_EQ(byNumber, screen) << name;
    }
    ScreenState kept = kScreenHelp;
    for (const char* text : {"5", "nowhere", "", "16x", "Help", "-1"}) {
        EXPECT_FALSE(ScreenFromText(text, &kept)) << text;
        EXPECT_EQ(kept, kScreenHelp);
    }
    EXPECT_STREQ(ScreenName(static_cast<ScreenState>(5)), "unknown");
}

}  // namespace
