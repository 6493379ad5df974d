// The draw recorder: what the drawing operations were asked for, kept for tests.
#include <algorithm>

#include "platform/layer.h"
#include "platform/rig.h"

namespace {
struct RecorderState {
    bool on = false;
    bool drawNothing = false;
    // current is the frame built up since the last clear; presented is the copy taken at the last
    // flip, kept until the next flip even across a clear.
    DrawnFrame current;
    DrawnFrame presented;
    // order and flips count paints and flips since the last clear, and RecordCls sets both back to
    // 0.
    int order = 0;
    int flips = 0;
};
RecorderState Recorder;

// Takes a snapshot of the drawing state for one recorded operation. order is post-incremented, so
// the first paint after a clear gets 0, the next 1, and so on; flips stamps how many flips came
// since that clear.
DrawnPaint CurrentPaint() {
    DrawnPaint paint{Drawing.red, Drawing.green, Drawing.blue, Drawing.alpha, Drawing.blend,
                     Drawing.rotation, Drawing.scale, Recorder.order++, Recorder.flips};
    return paint;
}

// The bounds of the rectangle (left, top)-(right, bottom) around the point (x, y), scaled and
// turned about that point as the batch does it.
DrawnBox TurnedBox(float x, float y, float left, float top, float right, float bottom) {
    // The seed box at the pivot is replaced by the first corner, so the result covers the four
    // turned corners only. Example: scale 1, cosine 0, sine 1 (a quarter turn), pivot (10, 20),
    // rectangle (0, 0)-(4, 2): the corners land on (10, 20), (10, 24), (8, 24) and (8, 20), giving
    // (8, 20)-(10, 24).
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
}  // namespace

bool Recording() {
    return Recorder.on;
}

bool DrawingSkipped() {
    return Recorder.drawNothing;
}

void RecordText(const TextRecord& t) {
    const float w = static_cast<float>(t.width);
    const float h = static_cast<float>(t.size);
    // The box starts at minus the alignment from the pivot, t.width wide and t.size high: width 40
    // and alignX 20 span -20 to 20 about pivotX.
    const DrawnBox box = TurnedBox(t.pivotX, t.pivotY, -t.alignX, -t.alignY, w - t.alignX, h - t.alignY);
    Recorder.current.texts.push_back(
        DrawnText{CurrentPaint(), t.text, t.font, t.face, t.size, t.x, t.y, t.halign, t.valign, box});
}

void RecordImage(const Image& image, int frame, float x, float y) {
    const float w = static_cast<float>(ImageWidthOf(image));
    const float h = static_cast<float>(ImageHeightOf(image));
    // A null image gets a handle of 0.
    const float hx = image ? image->handleX : 0;
    const float hy = image ? image->handleY : 0;
    Recorder.current.images.push_back(DrawnImage{CurrentPaint(), image, frame, x, y, TurnedBox(x, y, -hx, -hy, w - hx, h - hy)});
}

void RecordRect(float x, float y, float w, float h) {
    Recorder.current.rects.push_back(DrawnRect{CurrentPaint(), x, y, w, h, TurnedBox(x, y, 0, 0, w, h)});
}

// The end is scaled and turned about the start, as DrawLine does.
void RecordLine(float x1, float y1, float x2, float y2) {
    // A rectangle of zero size at the end's offset yields just the turned end point, which is then
    // joined with the unturned start. Example: start (0, 0), end (10, 0), a quarter turn at scale
    // 1 puts the end at (0, 10), so the box is (0, 0)-(0, 10).
    const DrawnBox end = TurnedBox(x1, y1, x2 - x1, y2 - y1, x2 - x1, y2 - y1);
    const DrawnBox box{std::min(x1, end.left), std::min(y1, end.top), std::max(x1, end.right), std::max(y1, end.bottom)};
    Recorder.current.lines.push_back(DrawnLine{CurrentPaint(), x1, y1, x2, y2, box});
}

void RecordCls() {
    Recorder.current = {};
    Recorder.order = 0;
    Recorder.flips = 0;
}

void RecordFlip() {
    // current is copied, not emptied, so drawing after a flip without a clear adds to the same
    // frame.
    Recorder.presented = Recorder.current;
    Recorder.flips += 1;
}

// Every switch, on or off, empties both frames and the counters. drawNothing is carried over, so a
// RigDrawNothing setting outlives starting and stopping the recording.
void RigRecordDrawing(bool on) {
    const bool drawNothing = Recorder.drawNothing;
    Recorder = {};
    Recorder.on = on;
    Recorder.drawNothing = drawNothing;
}

void RigDrawNothing(bool on) {
    Recorder.drawNothing = on;
}

// Both getters return references into the one global state, which the next recorded call or clear
// changes.
const DrawnFrame& RigPresentedFrame() {
    return Recorder.presented;
}

const DrawnFrame& RigDrawnSoFar() {
    return Recorder.current;
}
