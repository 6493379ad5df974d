// The draw recorder: what the drawing operations were asked for, kept for tests.
#include <algorithm>

#include "platform/rig/rig.h"
#include "platform/video/video.h"
#include "platform/video/watcher.h"

namespace fw {

namespace {
// Whether recording is on, and whether drawing is skipped, are not kept here: they live in
// DrawTap.
struct RecorderState {
    DrawnFrame current;
    DrawnFrame presented;
    int order = 0;
    int flips = 0;
};
RecorderState Recorded;

// Works as the older recorder's paint snapshot does, and also stamps the video layer's
// toDrawX/toDrawY scale at the moment of the call.
DrawnPaint CurrentPaint() {
    DrawnPaint paint{Drawing.red, Drawing.green, Drawing.blue, Drawing.alpha, Drawing.blend,
                     Drawing.rotation, Drawing.scale, Recorded.order++, Recorded.flips,
                     DrawScale{Video.toDrawX, Video.toDrawY}};
    return paint;
}

// The bounds of the rectangle (left, top)-(right, bottom) around the point (x, y), scaled and
// turned about that point as the batch does it.
DrawnBox TurnedBox(float x, float y, float left, float top, float right, float bottom) {
    DrawnBox box{x, y, x, y};
    bool first = true;
    for (auto [cx, cy] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
        const float px = cx * Drawing.scale.x;
        const float py = cy * Drawing.scale.y;
        const float rx = px * Drawing.cosine - py * Drawing.sine + x;
        const float ry = px * Drawing.sine + py * Drawing.cosine + y;
        if (first) box = {rx, ry, rx, ry};
        first = false;
        box = {std::min(box.left, rx), std::min(box.top, ry), std::max(box.right, rx), std::max(box.bottom, ry)};
    }
    return box;
}

// The one instance, TheRecorder, receives the drawing operations only while RigRecordDrawing has
// installed it as DrawTap.watcher.
class Recorder final : public DrawWatcher {
public:
    void Text(const TextRecord& t) override;
    void Picture(const Image& image, int frame, float x, float y) override;
    void Rect(float x, float y, float w, float h) override;
    void Line(float x1, float y1, float x2, float y2) override;
    void Cleared() override;
    void Flipped() override;
};
Recorder TheRecorder;

}  // namespace

void Recorder::Text(const TextRecord& t) {
    const float w = static_cast<float>(t.width);
    const float h = static_cast<float>(t.size);
    const DrawnBox box = TurnedBox(t.pivotX, t.pivotY, -t.alignX, -t.alignY, w - t.alignX, h - t.alignY);
    // Turns an ink offset measured from the text's origin into one measured from the pivot: ink
    // left 2 with alignX 20 gives -18.
    auto at = [&](int offset, float align) { return static_cast<float>(offset) - align; };
    const TextInkBox& i = t.ink;
    // The ink box is the glyphs' inked extent, turned and scaled in the same way as the full box
    // beside it.
    const DrawnBox ink = TurnedBox(t.pivotX, t.pivotY, at(i.left, t.alignX), at(i.top, t.alignY), at(i.right, t.alignX),
                                   at(i.bottom, t.alignY));
    Recorded.current.texts.push_back(
        DrawnText{CurrentPaint(), t.text, t.font, t.face, t.size, t.x, t.y, t.halign, t.valign, box, ink});
}

void Recorder::Picture(const Image& image, int frame, float x, float y) {
    const float w = static_cast<float>(ImageWidthOf(image));
    const float h = static_cast<float>(ImageHeightOf(image));
    const float hx = image ? image->handleX : 0;
    const float hy = image ? image->handleY : 0;
    Recorded.current.images.push_back(DrawnImage{CurrentPaint(), image, frame, x, y, TurnedBox(x, y, -hx, -hy, w - hx, h - hy)});
}

void Recorder::Rect(float x, float y, float w, float h) {
    Recorded.current.rects.push_back(DrawnRect{CurrentPaint(), x, y, w, h, TurnedBox(x, y, 0, 0, w, h)});
}

// The end is scaled and turned about the start, as DrawLine does.
void Recorder::Line(float x1, float y1, float x2, float y2) {
    const DrawnBox end = TurnedBox(x1, y1, x2 - x1, y2 - y1, x2 - x1, y2 - y1);
    const DrawnBox box{std::min(x1, end.left), std::min(y1, end.top), std::max(x1, end.right), std::max(y1, end.bottom)};
    Recorded.current.lines.push_back(DrawnLine{CurrentPaint(), x1, y1, x2, y2, box});
}

// Drops everything drawn and restarts order and flips; the presented frame stays.
void Recorder::Cleared() {
    Recorded.current = {};
    Recorded.order = 0;
    Recorded.flips = 0;
}

// The frame is copied, not emptied, so drawing after a flip without a clear adds to it.
void Recorder::Flipped() {
    Recorded.presented = Recorded.current;
    Recorded.flips += 1;
}

// Clears all recorded state on either switch; off detaches the watcher. DrawTap.drawNothing is
// untouched.
void RigRecordDrawing(bool on) {
    Recorded = {};
    DrawTap.watcher = on ? &TheRecorder : nullptr;
}

// Independent of the watcher: drawing can be skipped with or without recording.
void RigDrawNothing(bool on) {
    DrawTap.drawNothing = on;
}

const DrawnFrame& RigPresentedFrame() {
    return Recorded.presented;
}

const DrawnFrame& RigDrawnSoFar() {
    return Recorded.current;
}

}  // namespace fw
