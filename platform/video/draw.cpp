// Drawing state, shapes and the sprite batch. Consecutive quads with one texture and one blend
// mode go out as a single geometry submission.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/video/video.h"
#include "platform/video/watcher.h"

namespace fw {

DrawingState Drawing;
DrawTapState DrawTap;

namespace {
constexpr int BatchQuads = 8192;

// Sprites at most this many back-buffer pixels across go out as points on the layer's own OpenGL
// path, where a quad's two triangles cost several times as much to set up as the pixels they fill.
constexpr float MaxPointSize = 8;

struct BatchState {
    TextureRef texture;
    int blend = AlphaBlend;
    std::vector<SDL_Vertex> vertices;  // four a quad
    std::vector<SpritePoint> points;   // a run holds quads or points, never both
};
BatchState Batch;

struct Corner {
    float x, y;
};
}  // namespace

void ResetBatch() {
    Batch.texture = {};
    Batch.vertices.clear();
    Batch.points.clear();
}

void FlushBatch() {
    if (DrawTap.drawNothing) {
        Batch.vertices.clear();
        Batch.points.clear();
        return;
    }
    if (!Batch.vertices.empty()) {
        SubmitQuads(Batch.texture, Batch.blend, Batch.vertices.data(), static_cast<int>(Batch.vertices.size() / 4));
    }
    if (!Batch.points.empty()) {
        SubmitPoints(Batch.texture, Batch.blend, Batch.points.data(), static_cast<int>(Batch.points.size()));
    }
    Batch.vertices.clear();
    Batch.points.clear();
}

void ForgetTexture(TextureRef texture) {
    if (texture == Batch.texture) FlushBatch();
    if (texture == Batch.texture) Batch.texture = {};
}

// A new run starts when the texture, the blend mode or the kind of primitive changes, or when
// the run is full.
static void JoinRun(TextureRef texture, bool points) {
    bool sameKind = points ? Batch.vertices.empty() : Batch.points.empty();
    bool full = Batch.vertices.size() / 4 + Batch.points.size() >= static_cast<size_t>(BatchQuads);
    if (texture == Batch.texture && Drawing.blend == Batch.blend && sameKind && !full) return;
    FlushBatch();
    Batch.texture = texture;
    Batch.blend = Drawing.blend;
}

static SDL_Color CurrentColour() {
    float a = std::clamp(Drawing.alpha, 0.0f, 1.0f);
    return SDL_Color{Drawing.red, Drawing.green, Drawing.blue, static_cast<uint8_t>(std::lround(a * 255))};
}

// Corners in back-buffer pixels, clockwise from the top-left of the source.
static void QueueCorners(TextureRef texture, const std::array<Corner, 4>& corners, const QuadSource& quad) {
    if (!texture) return;
    JoinRun(texture, false);
    if (Batch.vertices.capacity() == 0) Batch.vertices.reserve(static_cast<size_t>(BatchQuads) * 4);
    SDL_Color colour = CurrentColour();
    Batch.vertices.push_back(SDL_Vertex{SDL_FPoint{corners[0].x, corners[0].y}, colour, SDL_FPoint{quad.u0, quad.v0}});
    Batch.vertices.push_back(SDL_Vertex{SDL_FPoint{corners[1].x, corners[1].y}, colour, SDL_FPoint{quad.u1, quad.v0}});
    Batch.vertices.push_back(SDL_Vertex{SDL_FPoint{corners[2].x, corners[2].y}, colour, SDL_FPoint{quad.u1, quad.v1}});
    Batch.vertices.push_back(SDL_Vertex{SDL_FPoint{corners[3].x, corners[3].y}, colour, SDL_FPoint{quad.u0, quad.v1}});
}

// The quad as a point, when it is small, lies wholly inside the back buffer (a point whose centre
// leaves it is dropped whole) and is not flat.
static bool QueuePoint(TextureRef texture, float x, float y, const QuadSource& quad) {
    // The linear map from unscaled quad units to back-buffer pixels.
    float a = Drawing.cosine * Drawing.scale.x * Video.toDrawX;
    float b = -Drawing.sine * Drawing.scale.y * Video.toDrawX;
    float c = Drawing.sine * Drawing.scale.x * Video.toDrawY;
    float d = Drawing.cosine * Drawing.scale.y * Video.toDrawY;
    float w = quad.right - quad.left;
    float h = quad.bottom - quad.top;
    float halfX = (std::fabs(a) * w + std::fabs(b) * h) / 2;
    float halfY = (std::fabs(c) * w + std::fabs(d) * h) / 2;
    // Pixels count whose centres lie inside the square, so it need be no larger than the sprite.
    float size = 2 * std::max(halfX, halfY) + 0.01f;
    float determinant = a * d - b * c;
    if (!(size <= MaxPointSize) || std::fabs(determinant * w * h) < 1e-3f) return false;
    float mx = (quad.left + quad.right) / 2;
    float my = (quad.top + quad.bottom) / 2;
    float cx = (x + (Drawing.cosine * mx * Drawing.scale.x - Drawing.sine * my * Drawing.scale.y)) * Video.toDrawX;
    float cy = (y + (Drawing.sine * mx * Drawing.scale.x + Drawing.cosine * my * Drawing.scale.y)) * Video.toDrawY;
    if (cx - halfX < 0 || cy - halfY < 0 || cx + halfX > Video.drawW || cy + halfY > Video.drawH) return false;
    JoinRun(texture, true);
    if (Batch.points.capacity() == 0) Batch.points.reserve(BatchQuads);
    float inverse = 1 / determinant;
    Batch.points.push_back(SpritePoint{cx, cy, CurrentColour(),
                                       {d * inverse / w, -b * inverse / w, -c * inverse / h, a * inverse / h},
                                       size, quad.u0, quad.v0, quad.u1, quad.v1});
    return true;
}

void QueueQuad(TextureRef texture, float x, float y, const QuadSource& quad) {
    if (!texture || (RendererDrawsPoints() && QueuePoint(texture, x, y, quad))) return;
    const std::array<Corner, 4> local = {Corner{quad.left, quad.top}, Corner{quad.right, quad.top},
                                         Corner{quad.right, quad.bottom}, Corner{quad.left, quad.bottom}};
    std::array<Corner, 4> corners;
    for (int i = 0; i < 4; ++i) {
        float px = local[i].x * Drawing.scale.x;
        float py = local[i].y * Drawing.scale.y;
        float rx = px * Drawing.cosine - py * Drawing.sine + x;
        float ry = px * Drawing.sine + py * Drawing.cosine + y;
        corners[i] = Corner{rx * Video.toDrawX, ry * Video.toDrawY};
    }
    QueueCorners(texture, corners, quad);
}

void QueuePixelQuad(TextureRef texture, float left, float top, float right, float bottom, float u0, float v0, float u1,
                    float v1) {
    const std::array<Corner, 4> corners = {Corner{left, top}, Corner{right, top}, Corner{right, bottom},
                                           Corner{left, bottom}};
    QueueCorners(texture, corners, QuadSource{0, 0, 0, 0, u0, v0, u1, v1});
}

void SetColor(int r, int g, int b) {
    Drawing.red = static_cast<uint8_t>(std::clamp(r, 0, 255));
    Drawing.green = static_cast<uint8_t>(std::clamp(g, 0, 255));
    Drawing.blue = static_cast<uint8_t>(std::clamp(b, 0, 255));
}

void SetAlpha(float a) {
    if (std::isnan(a)) return;
    Drawing.alpha = std::clamp(a, 0.0f, 1.0f);
}

float GetAlpha() {
    return Drawing.alpha;
}

void SetBlend(BlendMode mode) {
    if (mode < SolidBlend || mode > ShadeBlend) return;
    Drawing.blend = mode;
}

BlendMode GetBlend() {
    return Drawing.blend;
}

void SetDrawRotation(float degrees) {
    if (!std::isfinite(degrees)) return;
    Drawing.rotation = degrees;
    double radians = std::fmod(static_cast<double>(degrees), 360.0) * M_PI / 180.0;
    Drawing.cosine = static_cast<float>(std::cos(radians));
    Drawing.sine = static_cast<float>(std::sin(radians));
}

void SetDrawScale(float sx, float sy) {
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    Drawing.scale = DrawScale{sx, sy};
}

DrawScale GetDrawScale() {
    return Drawing.scale;
}

void DrawRect(float x, float y, float w, float h) {
    if (DrawTap.watcher) DrawTap.watcher->Rect(x, y, w, h);
    QueueQuad(Video.white, x, y, QuadSource{0, 0, w, h, 0.25f, 0.25f, 0.75f, 0.75f});
}

// A line one back-buffer pixel wide through the centres of the pixels it joins, reaching half a
// pixel past each end so that even a line of no length marks its pixel.
void DrawLine(float x1, float y1, float x2, float y2) {
    if (DrawTap.watcher) DrawTap.watcher->Line(x1, y1, x2, y2);
    float vx = (x2 - x1) * Drawing.scale.x;
    float vy = (y2 - y1) * Drawing.scale.y;
    float ex = x1 + vx * Drawing.cosine - vy * Drawing.sine;
    float ey = y1 + vx * Drawing.sine + vy * Drawing.cosine;
    float ax = x1 * Video.toDrawX + 0.5f;
    float ay = y1 * Video.toDrawY + 0.5f;
    float bx = ex * Video.toDrawX + 0.5f;
    float by = ey * Video.toDrawY + 0.5f;
    float dx = bx - ax;
    float dy = by - ay;
    float length = std::sqrt(dx * dx + dy * dy);
    float ux = length > 0 ? dx / length * 0.5f : 0.5f;
    float uy = length > 0 ? dy / length * 0.5f : 0.0f;
    float nx = -uy;
    float ny = ux;
    const std::array<Corner, 4> corners = {
        Corner{ax - ux + nx, ay - uy + ny}, Corner{bx + ux + nx, by + uy + ny},
        Corner{bx + ux - nx, by + uy - ny}, Corner{ax - ux - nx, ay - uy - ny}};
    QueueCorners(Video.white, corners, QuadSource{0, 0, 0, 0, 0.25f, 0.25f, 0.75f, 0.75f});
}

}  // namespace fw
