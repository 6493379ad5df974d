#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/frame.h"
#include "engine/name_entry.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "scores/records.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

// Small, as the software renderer pays for every pixel of the backdrop.
constexpr int W = 800;
constexpr int H = 600;
// A script that never confirms still ends here, and the test fails.
constexpr int FrameLimit = 400;

void Press(int key) {
    RigKeyDown(key);
    RigKeyUp(key);
}

class NameEntry : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<HeadlessDisplay>(W, H);
        ASSERT_TRUE(display->Opened());
        SetLogicalResolution(W, H);
        Hiscores = {};
        Frame = {};
        Config = {};
        Draw = {};
        Display = {};
        Display.LogicalWidth = W;
        Display.LogicalHeight = H;
        Assets = {};
    }
    void TearDown() override { display.reset(); }

    // Runs the entry; after frame k is presented, script(k) acts and the name is noted.
    // Returns the name after each frame, names[0] being the name before the entry.
    std::vector<std::string> Run(const std::function<void(int)>& script) {
        std::vector<std::string> names = {Hiscores.PlayerName};
        RigSetFlipHook([&] {
            names.push_back(Hiscores.PlayerName);
            const int frame = static_cast<int>(names.size()) - 1;
            if (frame >= FrameLimit) {
                ADD_FAILURE() << "the entry never ended";
                Press(KeyEnter);
                return;
            }
            script(frame);
        });
        EnterName();
        RigSetFlipHook(nullptr);
        RigSetSleepHook(nullptr);
        return names;
    }

    // Releases every key and button at the first sleep once the given frame is on screen.
    void ReleaseAfter(int frame) {
        RigSetSleepHook([frame] {
            if (RigFlipCount() >= frame) RigReleaseAll();
        });
    }

    std::unique_ptr<HeadlessDisplay> display;
};

TEST_F(NameEntry, EnterEscapeAndAClickConfirmTheNameUnchanged) {
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"Enter", [] { Press(KeyEnter); }},
        {"Escape", [] { RigKeyDown(KeyEscape); }},
        {"click", [] { RigButtonDown(1); }},
    };
    for (const auto& c : cases) {
        Hiscores.PlayerName = "Ann";
        const int start = RigFlipCount();
        ReleaseAfter(start + 3);
        const std::vector<std::string> names = Run([&](int frame) {
            if (frame == 2) c.act();
        });
        EXPECT_EQ(Hiscores.PlayerName, "Ann") << c.what;
        EXPECT_EQ(names.size(), 4u) << c.what;
        EXPECT_FALSE(KeyHeld(KeyEscape) || KeyHeld(KeyEnter) || ButtonHeld(1)) << c.what;
    }
}

TEST_F(NameEntry, TheInputThatEndedTheGameDoesNotEndTheEntry) {
    Hiscores.PlayerName = "Bo";
    RigKeyDown(KeyEnter);
    RigButtonDown(1);
    // Both held for 200 ms of waiting before the first frame.
    RigSetSleepHook([] {
        if (Millis() >= 200) RigReleaseAll();
    });
    const std::vector<std::string> names = Run([](int frame) {
        if (frame == 1) RigTypeText("b");
        if (frame == 5) Press(KeyEnter);
    });
    EXPECT_GE(Millis(), 200u);
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(Hiscores.PlayerName, "Bob");
}

TEST_F(NameEntry, BackspaceTakesOneCharacterAFrameDownToEmpty) {
    Hiscores.PlayerName = "Abcd";
    const std::vector<std::string> names = Run([](int frame) {
        if (frame <= 2 || frame == 5 || frame == 6) Press(KeyBackspace);
        if (frame == 3) {
            Press(KeyBackspace);
            Press(KeyBackspace);
        }
        if (frame == 7) Press(KeyEnter);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Abcd", "Abcd", "Abc", "Ab", "A", "A", "", "", ""}));
}

TEST_F(NameEntry, TypedCharactersArriveOneAFrameAndControlsAreIgnored) {
    Hiscores.PlayerName = "";
    const std::vector<std::string> names = Run([](int frame) {
        if (frame == 1) RigTypeText("x|");
        if (frame == 3) RigTypeText("\t\xC3\xA9");  // Tab, then e-acute
        if (frame == 5) RigTypeText("\xE2\x82\xAC ");  // the euro sign has no 8-bit code: dropped
        if (frame == 7) Press(KeyEnter);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"", "", "x", "x|", "x|", "x|\xE9", "x|\xE9 ", "x|\xE9 ", "x|\xE9 "}));
}

// A name too wide for the screen scrolls: the end being typed stays in view, whole, with its
// cursor, inside the screen's edges; the name itself stays whole.
TEST_F(NameEntry, ALongNameScrollsToKeepItsEndInView) {
    RigRecordDrawing(true);
    Hiscores.PlayerName = "Short";
    std::vector<std::string> shown;
    std::vector<DrawnBox> boxes;
    const std::string typed = " and then a great deal more, far too much for one screen to hold";
    Run([&](int frame) {
        for (const DrawnText& t : RigPresentedFrame().texts) {
            if (t.text == "Enter Your Name") continue;
            shown.push_back(t.text);
            boxes.push_back(t.box);
        }
        if (frame <= static_cast<int>(typed.size())) RigTypeText(typed.substr(static_cast<size_t>(frame - 1), 1));
        if (frame == static_cast<int>(typed.size()) + 2) Press(KeyEnter);
    });
    EXPECT_EQ(Hiscores.PlayerName, "Short" + typed);
    ASSERT_GT(shown.size(), typed.size());
    // The built-in font: 12 units a character, so the 800-unit screen holds 62 and the cursor.
    EXPECT_EQ(shown.front().substr(0, 5), "Short");
    const std::string last = shown.back().substr(0, shown.back().size() - 1);
    EXPECT_EQ(last.size(), 62u);
    EXPECT_EQ(Hiscores.PlayerName.substr(Hiscores.PlayerName.size() - last.size()), last);
    for (const DrawnBox& box : boxes) {
        EXPECT_GE(box.left, 0);
        EXPECT_LE(box.right, W);
    }
}

TEST_F(NameEntry, CursorShowsForTheFirst300MillisecondsOfEach600) {
    Hiscores.PlayerName = "Ab";
    SetTextFont(Assets.Fonts[5]);
    const int nameLeft = W / 2 - TextWidthOf("Ab") / 2;
    const int cursorLeft = nameLeft + TextWidthOf("Ab");
    const int cursorWidth = TextWidthOf("_");
    const int top = H / 2 - TextHeightOf() / 2;
    const int height = TextHeightOf();
    ASSERT_GT(cursorWidth, 0);

    int shown = 0;
    int hidden = 0;
    uint32_t drawnAt = Millis();
    Run([&](int frame) {
        const Pixmap grab = GrabPixmap(cursorLeft, top, cursorWidth, height);
        bool green = false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < cursorWidth; ++x) {
                const uint32_t p = ReadPixel(grab, x, y);
                if (((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 100) green = true;
            }
        EXPECT_EQ(green, drawnAt % 600 < 300) << "frame " << frame << " drawn at " << drawnAt;
        (green ? shown : hidden) += 1;
        // Nothing sleeps between a flip and the next frame's drawing.
        drawnAt = Millis();
        if (frame == 50) Press(KeyEnter);
    });
    EXPECT_GT(shown, 15);
    EXPECT_GT(hidden, 15);
}

}  // namespace
