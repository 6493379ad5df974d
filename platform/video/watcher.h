// Platform-internal: the drawing operations report what they were asked for to a watcher while one
// is set (the rig's draw recorder); renderers never do. A shipped game sets none.
#pragma once

#include <string>

#include "platform/platform.h"

namespace fw {

struct TextRecord {
    const std::string& text;
    const Font& font;
    const std::string& face;
    int size;
    float x, y;  // as given
    TextAlign halign, valign;
    float pivotX, pivotY;  // the point it turns and scales about
    float alignX, alignY;  // how far the top-left lies left of and above the pivot, unscaled
    int width;
    TextInkBox ink;  // from the unscaled top-left
};
class DrawWatcher {
public:
    virtual ~DrawWatcher() = default;
    virtual void Text(const TextRecord& text) = 0;
    virtual void Picture(const Image& image, int frame, float x, float y) = 0;
    virtual void Rect(float x, float y, float w, float h) = 0;
    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    virtual void Cleared() = 0;
    virtual void Flipped() = 0;
};
struct DrawTapState {
    DrawWatcher* watcher = nullptr;
    bool drawNothing = false;  // operations are reported but nothing reaches the renderer
};
extern DrawTapState DrawTap;

}  // namespace fw
