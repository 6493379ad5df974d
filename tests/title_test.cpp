#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/text.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/game_flow.h"
#include "engine/hiscore_panel.h"
#include "engine/settings_menu.h"
#include "game/identity.h"
#include "game/play.h"
#include "game/title.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "sound/music.h"
#include "tests/support/game_screen.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

constexpr int W = 1280;
constexpr int H = 960;
// Pixels of the small test display: 8 logical units a pixel. The panel is 415 wide, as for the
// 800-wide display the settings start with.
constexpr int StartButtonX = 54;  // logical 432, 480: the centre of "Click Here to Start"
constexpr int StartButtonY = 60;
constexpr int AwayX = 8;  // logical 64, 320: over nothing that reacts to a click
constexpr int AwayY = 40;

class TitleScreen : public GameScreenTest {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        MoveTo(AwayX, AwayY);
    }

    // The frame cycle samples the pointer at the end of a frame, so the next frame sees it.
    static void MoveTo(int x, int y) {
        RigMovePointer(x, y);
        Frames(1);
    }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(TitleFrame(), 0);
    }
    // Games started from here end at once and take the name as it is.
    static void EndGamesAtOnce() {
        RigSetFlipHook([] {
            if (Frame.PlayState == 1 && Play.EndCode == 0) {
                Play.TimeLeft = 0;
                RigReleaseAll();  // name entry waits for every button to be let go
                // As if the panel had been scrolled while it slid out.
                HiscorePanel.GraphScroll = 7;
                HiscorePanel.SelectedIndex = 3;
            }
            if (Frame.PlayState == 0 && Play.EndCode != 0) {
                RigKeyDown(KeyEnter);
                RigKeyUp(KeyEnter);
            }
        });
    }
    static void ClickStartButton() {
        MoveTo(StartButtonX, StartButtonY);
        RigButtonDown(1);
        PollInput();
        Frames(1);
        RigButtonUp(1);
        PollInput();
        Frames(1);
    }
    // A game was played to its end: its record is kept from the game's end, its name entry is over.
    static bool GamePlayed() { return !Hiscores.LocalScores.empty() && !GameFlow.FinishedGame; }
};

TEST(TheGamesIdentity, NumberTitleAboutTextAndTheValuesItFixes) {
    const GameIdentity game = TippyToppyBlasty();
    EXPECT_EQ(game.WeekNumber, 285);
    EXPECT_EQ(game.TitleLine1, "Tippy Toppy");
    EXPECT_EQ(game.TitleLine2, "Blasty");
    ASSERT_EQ(game.AboutLines.size(), 30u);
    EXPECT_EQ(game.AboutLines[0], "A Game by Quillon");
    EXPECT_NE(game.AboutLines[1].find(" | "), std::string::npos);
    EXPECT_EQ(game.AboutLines[22], "All other graphics by Quillon");
    EXPECT_EQ(game.AboutLines[27], "created using");
    EXPECT_FALSE(game.AboutLines[29].empty());
    EXPECT_EQ(game.MouseControl, 1);
    EXPECT_EQ(game.ControlPlayers, 4);
    EXPECT_EQ(game.BadgeSlots, 16);
}

// The credits must follow what the asset pack really ships and the code that made it.
TEST_F(TitleScreen, CreditsNameWhatTheAssetPackShips) {
    const char* source = std::getenv("TTB_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "TTB_SOURCE_DIR names the source tree (set by CTest)";
    std::ifstream list(std::string(source) + "/tools/fonts.txt");
    ASSERT_TRUE(list.good());
    std::vector<std::string> credits;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        credits.push_back("Font : " + GetField(line, "\t", 4) + " by " + GetField(line, "\t", 5));
    }
    ASSERT_EQ(credits.size(), 4u);
    const std::vector<std::string> about = TippyToppyBlasty().AboutLines;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(about[18 + i], credits[i]);
}

// The About page shows the thirty lines in their order, centred under the heading: the fixed
// texts as they are, the site line, and a sound tool named and said in words a player reads.
TEST_F(TitleScreen, TheAboutPageShowsItsThirtyLines) {
    const std::string rule = "-=-=--=-=-=-=-=-=-=-=-";
    const std::vector<std::string> fixed = {
        "A Game by Quillon", "", "", rule, "Instructions", "", "A simple little game.", "Just aim and shoot..",
        "but.. not too much!", rule, "", "Credits", "", "Game", "Made with Corvexa", "using Quillon's Framework",
        "", "Graphics", "", "", "", "", "All other graphics by Quillon", "", "Music/SFX by Quillon", "",
        "Additional Sound Effects", "created using", "", ""};
    // Lines whose words are the game's own: the two sites, the four font credits, the sound tool.
    const std::vector<size_t> own = {2, 19, 20, 21, 22, 29, 30};
    RigRecordDrawing(true);
    RigKeyDown('3');
    PollInput();
    Frames(1);
    const int centre = 860 + 415 / 2;
    std::vector<std::string> shown;
    for (const DrawnText& t : RigPresentedFrame().texts) {
        if (t.x == centre && t.halign == AlignCentre && t.text != "About") shown.push_back(t.text);
    }
    ASSERT_EQ(shown.size(), 30u);
    for (size_t i = 1; i <= 30; ++i) {
        SCOPED_TRACE(i);
        if (std::find(own.begin(), own.end(), i) == own.end()) {
            EXPECT_EQ(shown[i - 1], fixed[i - 1]);
            continue;
        }
        EXPECT_FALSE(shown[i - 1].empty());
        EXPECT_EQ(shown[i - 1].find('/'), std::string::npos) << "a path is not for players";
    }
    EXPECT_NE(shown[1].find(" | "), std::string::npos);
    for (size_t i = 19; i <= 22; ++i) EXPECT_EQ(shown[i - 1].rfind("Font : ", 0), 0u) << shown[i - 1];
}

TEST_F(TitleScreen, TabsFollowKeysWithLatches) {
    struct Step {
        std::vector<int> press;
        std::vector<int> release;
        int tab;
    };
    const Step steps[] = {
        {{'3'}, {}, 1},          // About
        {{'1'}, {}, 1},          // "1" while "3" is still held: nothing
        {{}, {'1', '3'}, 1},
        {{'1', '3'}, {}, 0},     // both in one frame: Hiscores
        {{}, {'1', '3'}, 0},
        {{KeyF3}, {}, 1},
        {{}, {KeyF3}, 1},
        {{KeyF1}, {}, 0},
        {{}, {KeyF1}, 0},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        for (int key : step.press) RigKeyDown(key);
        for (int key : step.release) RigKeyUp(key);
        PollInput();
        Frames(1);
        EXPECT_EQ(Title.SelectedTab, step.tab);
    }
}

TEST_F(TitleScreen, TabsFollowClicksOnTheTabBar) {
    // About's tab spans logical x 1133-1257, the Hiscores tab 860-984.
    MoveTo(150, 4);
    RigButtonDown(1);
    PollInput();
    Frames(1);
    EXPECT_EQ(Title.SelectedTab, 1);
    RigButtonUp(1);
    PollInput();
    MoveTo(112, 4);
    RigButtonDown(1);
    PollInput();
    Frames(1);
    EXPECT_EQ(Title.SelectedTab, 0);
    EXPECT_FALSE(GamePlayed());
}

// The open settings panel owns the pointer: a click on it reaches the panel alone, held across
// frames or tapped between the panel's step and the sample, even where a tab lies under it.
TEST_F(TitleScreen, ClicksOnTheSettingsPanelReachThePanelAlone) {
    Frame.SettingsPanelOpen = 1;
    Frames(10);
    ASSERT_EQ(Panel.PanelY, 20);
    MoveTo(150, 6);  // About's tab, under the panel
    RigButtonDown(1);
    PollInput();
    Frames(3);
    RigButtonUp(1);
    PollInput();
    Frames(1);
    EXPECT_EQ(Title.SelectedTab, 0);

    MoveTo(4, 8);  // the panel's Fullscreen button, over the settings hints
    const int fullscreen = Settings[Fullscreen];
    bool tapped = false;
    RigSetSleepHook([&] {
        if (std::exchange(tapped, true)) return;
        RigButtonDown(1);
        RigButtonUp(1);
    });
    std::vector<int> screenClicks;
    for (int i = 0; i < 3; ++i) {
        Frames(1);
        screenClicks.push_back(Frame.ClickLeft);
    }
    RigSetSleepHook(nullptr);
    EXPECT_EQ(Settings[Fullscreen], 1 - fullscreen);
    EXPECT_EQ(screenClicks, (std::vector<int>{0, 0, 0}));

    // Shut, the panel leaves the tab its clicks.
    Frame.SettingsPanelOpen = 0;
    Frames(10);
    MoveTo(150, 6);
    RigButtonDown(1);
    PollInput();
    Frames(1);
    EXPECT_EQ(Title.SelectedTab, 1);
}

TEST_F(TitleScreen, APressSeenOneFrameEarlierStartsTheGame) {
    EndGamesAtOnce();
    ClickStartButton();
    ASSERT_TRUE(GamePlayed());
    EXPECT_EQ(Frame.PlayState, 0);
    EXPECT_EQ(HiscorePanel.GraphScroll, 0);
    EXPECT_EQ(HiscorePanel.SelectedIndex, 0);
    // The frame the game ended in is drawn with everything away; it slides back over 32 frames.
    EXPECT_EQ(Title.SlideIn, 0);
    MoveTo(AwayX, AwayY);
    EXPECT_EQ(Title.SlideIn, 1);
    Frames(30);
    EXPECT_EQ(Title.SlideIn, 31);
    Frames(1);
    EXPECT_EQ(Title.SlideIn, 32);
    EXPECT_EQ(Hiscores.LocalScores.size(), 1u);
}

// The framework carries a music player; this game starts no tune, on its title or in a game.
TEST_F(TitleScreen, NoTuneSoundsOnTheTitleOrAfterAGame) {
    Frames(30);
    EXPECT_FALSE(TunePlaying());
    EndGamesAtOnce();
    ClickStartButton();
    ASSERT_TRUE(GamePlayed());
    Frames(30);
    EXPECT_FALSE(TunePlaying());
}

TEST_F(TitleScreen, HoldingTheButtonOntoStartAlsoStarts) {
    EndGamesAtOnce();
    RigButtonDown(1);
    PollInput();
    Frames(2);
    MoveTo(StartButtonX, StartButtonY);
    Frames(1);
    EXPECT_TRUE(GamePlayed());
}

TEST_F(TitleScreen, StartWaitsForTheSettingsPanelToBeNearlyShut) {
    struct Case {
        int panelY;
        bool starts;
    };
    const Case cases[] = {{-300, true}, {-251, true}, {-250, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panelY);
        Hiscores.LocalScores.clear();
        Title = {};
        EndGamesAtOnce();
        MoveTo(StartButtonX, StartButtonY);
        RigButtonDown(1);
        PollInput();
        Frames(1);
        RigButtonUp(1);
        PollInput();
        Panel.PanelY = c.panelY;
        Frames(1);
        EXPECT_EQ(GamePlayed(), c.starts);
        Panel = {};
    }
}

TEST_F(TitleScreen, DifficultyStepsOncePerPressAndWrapsAround) {
    struct Step {
        int key;
        int holdFrames;
        int mode;
    };
    const Step steps[] = {{38, 60, 2}, {38, 1, 1}, {40, 1, 2}, {40, 30, 0}, {40, 1, 1}};
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        RigKeyDown(step.key);
        PollInput();
        Frames(step.holdFrames);
        RigKeyUp(step.key);
        PollInput();
        Frames(1);
        EXPECT_EQ(Game.CurrentGameMode, step.mode);
    }
}

TEST_F(TitleScreen, ClickingADifficultyLabelChoosesIt) {
    // Labels stand at logical x 332, y 680 / 730 / 780, 200 by 40.
    const int labelY[] = {86, 93, 100};  // logical 688, 744, 800
    for (int mode : {2, 1, 0}) {
        SCOPED_TRACE(mode);
        MoveTo(50, labelY[mode]);
        RigButtonDown(1);
        PollInput();
        Frames(1);
        RigButtonUp(1);
        PollInput();
        Frames(1);
        EXPECT_EQ(Game.CurrentGameMode, mode);
    }
    EXPECT_FALSE(GamePlayed());
}

// Escape goes down as the title comes back after a game (the name confirmed): finishing the game
// latched it, so only a new press quits.
TEST_F(TitleScreen, EscapeStillHeldFromAGameDoesNotQuit) {
    RigSetFlipHook([] {
        if (Frame.PlayState == 1 && Play.EndCode == 0) {
            Play.TimeLeft = 0;
            RigReleaseAll();
        } else if (GamePlayed()) {
            if (!KeyHeld(KeyEscape)) RigKeyDown(KeyEscape);
        } else if (Frame.PlayState == 0 && Play.EndCode != 0) {
            RigKeyDown(KeyEnter);
            RigKeyUp(KeyEnter);
        }
    });
    ClickStartButton();
    ASSERT_TRUE(GamePlayed());
    RigSetFlipHook(nullptr);
    Frames(10);
    RigKeyUp(KeyEscape);
    PollInput();
    Frames(1);
    RigKeyDown(KeyEscape);
    PollInput();
    EXPECT_EQ(TitleFrame(), 1);
}

TEST_F(TitleScreen, TheOnlineLoginLosesItsUnsafeCharacters) {
    Hiscores.OnlineUser = "a*b\"c'd-e+f&g?h{i}j[k]l~m#n\\o/p:q;r";
    Hiscores.OnlinePassword = "safe_Pass 9";
    Frames(1);
    EXPECT_EQ(Hiscores.OnlineUser, "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r");
    EXPECT_EQ(Hiscores.OnlinePassword, "safe_Pass 9");
}

// With no score server named the tab bar is as it always was: no "2.", and 2 or F2 pick nothing.
TEST_F(TitleScreen, WithNoScoreServerThereIsNoOnlineTabAndKey2PicksNothing) {
    RigRecordDrawing(true);
    for (int key : {int{'2'}, int{KeyF2}}) {
        RigKeyDown(key);
        PollInput();
        Frames(1);
        EXPECT_EQ(Title.SelectedTab, 0);
        EXPECT_TRUE(TextsReading(RigPresentedFrame(), "2.Online").empty());
        RigKeyUp(key);
        PollInput();
        Frames(1);
    }
    EXPECT_FALSE(OnlineOn());
    EXPECT_EQ(OnlineNetworkStarts(), 0);
}

// With one, "2.Online" stands between the other two at C + 0.5B, in their font, and 2 chooses it.
TEST_F(TitleScreen, WithAScoreServerTheOnlineTabIsTheSecond) {
    ASSERT_TRUE(StartOnline(ReadOnlineConfig("http://127.0.0.1:9")));
    RigRecordDrawing(true);
    Frames(1);
    const std::vector<DrawnText> tab = TextsReading(RigPresentedFrame(), "2.Online");
    const std::vector<DrawnText> about = TextsReading(RigPresentedFrame(), "3.About");
    ASSERT_EQ(tab.size(), 1u);
    ASSERT_EQ(about.size(), 1u);
    const int b = HiscorePanelWidth();
    const int c = W - (b + 5);
    EXPECT_EQ(tab[0].x, static_cast<int>(c + 0.5 * b));
    EXPECT_EQ(tab[0].y, about[0].y);
    EXPECT_EQ(tab[0].size, about[0].size);
    RigKeyDown('2');
    PollInput();
    Frames(1);
    EXPECT_EQ(Title.SelectedTab, 2);
    EXPECT_EQ(TextsReading(RigPresentedFrame(), "Online").size(), 1u);
    RigKeyUp('2');
    PollInput();
    Frames(1);
    StopOnline();
}

TEST_F(TitleScreen, TheHeadingsSetTheBackdropTarget) {
    Frames(1);
    EXPECT_FLOAT_EQ(Draw.BackdropTarget.b, 1);
    EXPECT_FLOAT_EQ(Draw.BackdropTarget.r, 0.2f);
    RigKeyDown('3');
    PollInput();
    Frames(1);
    EXPECT_FLOAT_EQ(Draw.BackdropTarget.r, 0);
    EXPECT_FLOAT_EQ(Draw.BackdropTarget.g, 0.2f);
}

// Pads plugged in and pulled out while the title screen runs take and free their ports.
TEST_F(TitleScreen, PadsComeAndGoWhileTheScreenRuns) {
    InitJoysticks();
    const auto plug = [](const std::string& name) {
        const int port = RigAttachJoystick(name, 4, false);
        for (int axis = AxisX; axis <= AxisV; ++axis) RigSetJoyAxis(port, axis, 0.0f);
        return port;
    };
    EXPECT_EQ(Joysticks.JoystickCount, 0);
    const int first = plug("First Pad");
    const int second = plug("Second Pad");
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    Frames(2);
    ASSERT_EQ(Joysticks.JoystickCount, 2);
    EXPECT_EQ(Joysticks.JoyNames[2], JoyName(second));
    EXPECT_EQ(Joysticks.JoyEnabled[2], 1);
    EXPECT_EQ(Joysticks.JoyButtons[2], 0xFu);

    // The first goes: the second keeps port 2, and a loop to JoystickCount still reaches it.
    RigDetachJoystick(first);
    Frames(2);
    EXPECT_EQ(Joysticks.JoystickCount, 2);
    EXPECT_EQ(Joysticks.JoyNames[1], "");
    EXPECT_EQ(Joysticks.JoyEnabled[1], 0);
    RigSetJoyButton(second, 1, true);
    Frames(1);
    EXPECT_EQ(InputDown(350 + 30 + 1), 1);
    EXPECT_EQ(DetectInput(), 350 + 30 + 1);
    RigSetJoyButton(second, 1, false);

    // A new pad takes the free port, with its own rest readings.
    const int third = RigAttachJoystick("Third Pad", 4, false);
    ASSERT_EQ(third, 0);
    RigSetJoyAxis(third, AxisY, 0.5f);
    Frames(2);
    EXPECT_EQ(Joysticks.JoyNames[1], JoyName(third));
    EXPECT_FLOAT_EQ(Joysticks.JoyRest[1][AxisY], JoyAxis(third, AxisY));
    EXPECT_EQ(InputDown(300 + 1), 0);

    RigDetachJoystick(second);
    RigDetachJoystick(third);
    Frames(2);
    EXPECT_EQ(Joysticks.JoystickCount, 0);
    EXPECT_EQ(Joysticks.JoyNames[2], "");
}

// Every sound of the title is the click, 98, pitched by what it answers.
TEST_F(TitleScreen, EachChoicePlaysTheClickAtItsOwnPitch) {
    LoadGameEffects();
    RigKeyDown('3');  // a tab
    Frames(1);
    RigKeyUp('3');
    Frames(1);
    MoveTo(50, 86);  // the "Easy" label
    RigButtonDown(1);
    Frames(1);
    RigButtonUp(1);
    MoveTo(AwayX, AwayY);
    for (int key : {KeyUpArrow, KeyDownArrow}) {
        RigKeyDown(key);
        Frames(1);
        RigKeyUp(key);
        Frames(1);
    }
    EndGamesAtOnce();
    ClickStartButton();
    ASSERT_TRUE(GamePlayed());
    EXPECT_EQ(EffectsPlayed(), (std::vector<PlayedEffect>{{98, 2.0f}, {98, 1.0f}, {98, 0.95f}, {98, 1.05f}, {98, 1.5f}}));
}

// The six scenery sprites, crisp and soft, at their places for the pointer's raw display pixels
// (8, 40 on the small test display), and moved apart by the slide after a game.
TEST_F(TitleScreen, TheSceneryLayersStandWhereThePointerPutsThem) {
    Assets.MenuStrip = LoadImageStrip(GameFilesDir() + "285/menu.png", 64, 64, 0, 4, 0);
    Assets.MenuStripSoft = LoadImageStrip(GameFilesDir() + "285/menu.png", 64, 64, 0, 4, 0);
    ASSERT_TRUE(Assets.MenuStrip);
    struct Place {
        int frame;
        float x, y;  // the scaled sprite's top-left: 24 times 64 units square
    };
    const struct {
        int slideIn;
        std::vector<Place> places;
    } cases[] = {
        {32, {{0, -123, -281}, {2, -115, -317}, {1, -88, -146}}},
        {0, {{0, -123, -1881}, {2, -115, 1730}, {1, -88, 1454}}},
    };
    RigRecordDrawing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slideIn);
        Title.SlideIn = c.slideIn;
        Frames(1);
        std::vector<DrawnImage> sprites;
        for (const DrawnImage& image : RigPresentedFrame().images) {
            if (image.image == Assets.MenuStrip || image.image == Assets.MenuStripSoft) sprites.push_back(image);
        }
        ASSERT_EQ(sprites.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            const DrawnImage& sprite = sprites[i];
            const Place& place = c.places[i / 2];
            const bool soft = i % 2 == 1;
            SCOPED_TRACE(i);
            EXPECT_EQ(sprite.image, soft ? Assets.MenuStripSoft : Assets.MenuStrip);
            EXPECT_EQ(sprite.frame, place.frame);
            EXPECT_FLOAT_EQ(sprite.paint.alpha, soft ? 0.4f : 1.0f);
            EXPECT_FLOAT_EQ(sprite.paint.scale.x, 24);
            EXPECT_FLOAT_EQ(sprite.x - 32 * 24, place.x);
            EXPECT_FLOAT_EQ(sprite.y - 32 * 24, place.y);
        }
    }
}

// The side panel is 415 units wide on a display under 900 pixels wide, else 335; the hint blinks
// yellow every 400 ms while the resolution is still the first-run 800 wide.
TEST_F(TitleScreen, ThePanelWidthAndTheBlinkingHintFollowTheDisplay) {
    const struct {
        int displayWidth, screenWidth;
        float panelX, panelW;
        bool blinks;
    } cases[] = {{800, 800, 860, 415, true},
                 {1024, 1024, 940, 335, false},
                 {899, 1024, 860, 415, false},
                 {900, 1024, 940, 335, false}};
    RigRecordDrawing(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayWidth);
        Display.DisplayWidth = c.displayWidth;
        Settings[ScreenWidth] = c.screenWidth;
        int yellow = 0;
        int white = 0;
        for (int frame = 0; frame < 60; ++frame) {
            const uint32_t now = Millis();
            Frames(1);
            const DrawnFrame& shown = RigPresentedFrame();
            bool panel = false;
            for (const DrawnRect& rect : shown.rects) {
                panel = panel || (rect.x == c.panelX && rect.y == 5 && rect.w == c.panelW && rect.h == H - 10 &&
                                  rect.paint.red == 0 && rect.paint.alpha == 0.5f);
            }
            EXPECT_TRUE(panel);
            const std::vector<DrawnText> hint = TextsReading(shown, "Hit [Tab] for settings");
            ASSERT_EQ(hint.size(), 1u);
            const bool lit = c.blinks && now % 800 < 400;
            EXPECT_EQ(hint[0].paint.blue, lit ? 0 : 255) << now;
            (lit ? yellow : white) += 1;
        }
        EXPECT_GT(white, 0);
        EXPECT_EQ(yellow > 0, c.blinks);
    }
}

}  // namespace
