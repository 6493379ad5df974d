#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/rig/rig.h"
#include "tests/support/headless.h"

using namespace fw;

namespace {

struct Renderer {
    Backend backend;
    const char* name;
    const char* label;
};

// The recorder sits on the drawing operations, so every renderer reports the same items.
class DrawRecorder : public ::testing::TestWithParam<Renderer> {
protected:
    void SetUp() override {
        RigAllowHeadlessOpenGL(true);
        RigKeepSoftwareOpenGL(true);
        SelectBackend(GetParam().backend);
        display = std::make_unique<HeadlessDisplay>();
        ASSERT_TRUE(display->Opened());
        ASSERT_EQ(ActiveRendererName(), GetParam().name) << GetParam().label << " did not open";
        // A fresh layer: white, opaque, alpha blending, unscaled, unturned, the built-in font.
        RigRecordDrawing(true);
    }
    std::unique_ptr<HeadlessDisplay> display;
    ScratchFolder scratch;
};

#if defined(TTB_SANITIZED)
INSTANTIATE_TEST_SUITE_P(Renderers, DrawRecorder, ::testing::Values(Renderer{Backend::Direct3D7, "software", "Software"}),
                         [](const auto& info) { return std::string(info.param.label); });
#else
INSTANTIATE_TEST_SUITE_P(Renderers, DrawRecorder,
                         ::testing::Values(Renderer{Backend::Direct3D7, "software", "Software"},
                                           Renderer{Backend::OpenGL, "opengl", "LayerOpenGL"}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

void ExpectBox(const DrawnBox& box, float left, float top, float right, float bottom) {
    EXPECT_NEAR(box.left, left, 0.01f);
    EXPECT_NEAR(box.top, top, 0.01f);
    EXPECT_NEAR(box.right, right, 0.01f);
    EXPECT_NEAR(box.bottom, bottom, 0.01f);
}

TEST_P(DrawRecorder, TextKeepsItsStringFontAlignmentStateAndBox) {
    // The built-in font: 12 units a character, 18 high.
    SetColor(10, 20, 30);
    SetAlpha(0.5f);
    DrawTextAt("abc", 100, 50, AlignCentre, AlignEnd);
    SetDrawScale(2, 3);
    SetDrawRotation(90);
    DrawTextAt("ab", 10, 20);
    const DrawnFrame& drawn = RigDrawnSoFar();
    ASSERT_EQ(drawn.texts.size(), 2u);
    const DrawnText& first = drawn.texts[0];
    EXPECT_EQ(first.text, "abc");
    EXPECT_FALSE(first.font);
    EXPECT_EQ(first.face, "");
    EXPECT_EQ(first.size, 18);
    EXPECT_EQ(first.x, 100);
    EXPECT_EQ(first.y, 50);
    EXPECT_EQ(first.halign, AlignCentre);
    EXPECT_EQ(first.valign, AlignEnd);
    EXPECT_EQ(first.paint.red, 10);
    EXPECT_EQ(first.paint.green, 20);
    EXPECT_EQ(first.paint.blue, 30);
    EXPECT_FLOAT_EQ(first.paint.alpha, 0.5f);
    ExpectBox(first.box, 82, 32, 118, 50);
    // Scaled, then turned a quarter clockwise about the top-left: 48 wide and 54 high becomes 54
    // wide to the left of the point and 48 high below it.
    const DrawnText& turned = drawn.texts[1];
    EXPECT_FLOAT_EQ(turned.paint.rotation, 90);
    EXPECT_FLOAT_EQ(turned.paint.scale.x, 2);
    ExpectBox(turned.box, 10 - 54, 20, 10, 20 + 48);
}

// Aligned text turns about the point it is aligned by, so centred text stays centred on its point;
// scaled, it is still placed by its unscaled size and turns about the middle of what is drawn.
TEST_P(DrawRecorder, CentredTextTurnsAboutItsOwnCentre) {
    const struct {
        float degrees, scale;
        DrawnBox box;
    } cases[] = {
        {0, 1, {82, 41, 118, 59}},         // "abc" is 36 by 18
        {90, 1, {91, 32, 109, 68}},        // on end, still about (100, 50)
        {180, 1, {82, 41, 118, 59}},
        {0, 2, {82, 41, 154, 77}},         // grows right and down from the unscaled top-left
        {90, 2, {100, 23, 136, 95}},       // about the middle of that, (118, 59)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.degrees << " at " << c.scale);
        RigRecordDrawing(true);
        SetDrawScale(c.scale, c.scale);
        SetDrawRotation(c.degrees);
        DrawTextAt("abc", 100, 50, AlignCentre, AlignCentre);
        ASSERT_EQ(RigDrawnSoFar().texts.size(), 1u);
        const DrawnBox& box = RigDrawnSoFar().texts[0].box;
        ExpectBox(box, c.box.left, c.box.top, c.box.right, c.box.bottom);
        RigRecordDrawing(false);
    }
}

TEST_P(DrawRecorder, ImagesRectanglesAndLinesInDrawingOrder) {
    SetAutoCentreHandles(true);
    Pixmap pixels = CreatePixmap(32, 16);
    ASSERT_EQ(SavePNG(pixels, "cell.png", 1), 1);
    const Image strip = LoadImageStrip("cell.png", 16, 16, 0, 2, 0);
    ASSERT_TRUE(strip);
    DrawRect(5, 6, 70, 80);
    SetBlend(LightBlend);
    SetDrawScale(1.5f, 1.5f);
    DrawImageAt(strip, 100, 200, 1);
    DrawLine(0, 0, 10, 4);
    DrawTextAt("x", AlignStart, AlignStart);
    const DrawnFrame& drawn = RigDrawnSoFar();
    ASSERT_EQ(drawn.rects.size(), 1u);
    ASSERT_EQ(drawn.images.size(), 1u);
    ASSERT_EQ(drawn.lines.size(), 1u);
    ExpectBox(drawn.rects[0].box, 5, 6, 75, 86);
    EXPECT_EQ(drawn.rects[0].paint.order, 0);
    const DrawnImage& image = drawn.images[0];
    EXPECT_EQ(image.image, strip);
    EXPECT_EQ(image.frame, 1);
    EXPECT_EQ(image.paint.blend, LightBlend);
    EXPECT_EQ(image.paint.order, 1);
    ExpectBox(image.box, 88, 188, 112, 212);
    ExpectBox(drawn.lines[0].box, 0, 0, 15, 6);
    EXPECT_EQ(drawn.texts[0].paint.order, 3);
}

TEST_P(DrawRecorder, AFlipPresentsWhatWasDrawnSinceTheClsAndAClsStartsAfresh) {
    DrawTextAt("one", AlignStart, AlignStart);
    Flip(0);
    DrawTextAt("two", 0, 20);  // stamped over the presented frame
    EXPECT_EQ(RigPresentedFrame().texts.size(), 1u);
    ASSERT_EQ(RigDrawnSoFar().texts.size(), 2u);
    EXPECT_EQ(RigDrawnSoFar().texts[1].paint.flips, 1);
    Flip(0);
    ASSERT_EQ(RigPresentedFrame().texts.size(), 2u);
    Cls();
    EXPECT_TRUE(RigDrawnSoFar().texts.empty());
    EXPECT_EQ(RigPresentedFrame().texts.size(), 2u);
    DrawTextAt("three", AlignStart, AlignStart);
    EXPECT_EQ(RigDrawnSoFar().texts[0].paint.order, 0);
    EXPECT_EQ(RigDrawnSoFar().texts[0].paint.flips, 0);
    RigRecordDrawing(false);
    DrawTextAt("four", AlignStart, AlignStart);
    EXPECT_TRUE(RigDrawnSoFar().texts.empty());
    EXPECT_TRUE(RigPresentedFrame().texts.empty());
}

TEST_P(DrawRecorder, DrawingNothingStillRecords) {
    RigDrawNothing(true);
    DrawRect(0, 0, 800, 600);
    Flip(0);
    EXPECT_EQ(RigPresentedFrame().rects.size(), 1u);
    EXPECT_EQ(ScreenPixel(400, 300) & 0xFFFFFF, 0u);
    RigDrawNothing(false);
    DrawRect(0, 0, 800, 600);
    Flip(0);
    EXPECT_EQ(ScreenPixel(400, 300) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
