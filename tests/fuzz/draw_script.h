// Drawing commands read from any bytes, which the drawing fuzz harness runs. Each command is a
// byte, then its numbers; a number is either small (two bytes: a place on or near a small display,
// on the 1/256 grid) or any float at all (a marker byte, then four raw bytes: NaN, infinities, the
// largest and least floats, denormals).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/rig/rig.h"

namespace fw {

struct DrawScriptAssets {
    std::array<Image, 4> images;  // crisp with clear margins, the same smoothed, a strip of cells, opaque
    Font font;                    // a TrueType font, or empty (the built-in one) when none was found
};

// Images made in the current folder; the font from the path given.
inline DrawScriptAssets MakeDrawScriptAssets(const std::string& fontPath) {
    Pixmap margined = CreatePixmap(16, 16);
    Pixmap cells = CreatePixmap(32, 8);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool clear = x >= 10 || y <= 2;
            WritePixel(margined, x, y, clear ? 0u : 0xFF000000u | static_cast<uint32_t>(x * 16 << 16 | y * 16 << 8 | 99));
            if (y < 8) WritePixel(cells, x, y, (x + y) % 3 ? 0x80FF8040u : 0);
            if (y < 8) WritePixel(cells, x + 16, y, 0xFF2080FFu);
        }
    }
    SavePNG(margined, "margined.png", 1);
    SavePNG(cells, "cells.png", 1);
    SetAutoCentreHandles(true);
    DrawScriptAssets assets;
    assets.images = {LoadImageFile("margined.png", 0), LoadImageFile("margined.png", SmoothScaling),
                     LoadImageStrip("cells.png", 8, 8, 0, 4, SmoothScaling), LoadImageFile("cells.png", MaskBlack)};
    assets.font = LoadFontFile(fontPath, 17);
    return assets;
}

class DrawScript {
public:
    DrawScript(const uint8_t* data, size_t size) : data(data), size(size) {}

    // Runs every command there is, on a display open at w x h, from a cleared frame and the usual
    // drawing state.
    void Run(const DrawScriptAssets& assets, int w, int h) {
        SetLogicalResolution(w, h);
        SetBlend(AlphaBlend);
        SetColor(255, 255, 255);
        SetAlpha(1);
        SetDrawRotation(0);
        SetDrawScale(1, 1);
        SetTextFont(nullptr);
        Cls();
        for (int commands = 0; commands < 200 && at < size; ++commands) Step(assets, w, h);
        SetLogicalResolution(w, h);
        SetDrawRotation(0);
        SetDrawScale(1, 1);
        Flip(0);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Byte() { return at < size ? data[at++] : 0; }

    float Number() {
        const uint8_t kind = Byte();
        if (kind != 0xFF) return static_cast<float>((kind - 0x60) * 256 + Byte()) / 256.0f;
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits = bits << 8 | Byte();
        float raw;
        std::memcpy(&raw, &bits, sizeof raw);
        return raw;
    }

    int Int() {
        const int high = Byte();
        return static_cast<int16_t>(high << 8 | Byte());
    }

    void Step(const DrawScriptAssets& assets, int w, int h) {
        switch (Byte() % 16) {
            case 0: {
                const int r = Int(), g = Int();
                SetColor(r, g, Int());
                break;
            }
            case 1: SetAlpha(Number()); break;
            case 2: SetBlend(static_cast<BlendMode>(Byte() % 8)); break;
            case 3: SetDrawRotation(Number()); break;
            case 4: {
                const float sx = Number();
                SetDrawScale(sx, Number());
                break;
            }
            case 5: {
                const float x = Number(), y = Number(), rw = Number();
                DrawRect(x, y, rw, Number());
                break;
            }
            case 6: {
                const float x1 = Number(), y1 = Number(), x2 = Number();
                DrawLine(x1, y1, x2, Number());
                break;
            }
            case 7: case 8: {
                const Image& image = assets.images[Byte() % assets.images.size()];
                const float x = Number(), y = Number();
                DrawImageAt(image, x, y, Byte() % 5);
                break;
            }
            case 9: {
                std::string text;
                for (int n = Byte() % 12; n > 0; --n) text += static_cast<char>(Byte());
                SetTextFont(Byte() % 2 ? assets.font : nullptr);
                const float x = Number(), y = Number();
                const auto align = static_cast<TextAlign>(Byte() % 3);
                DrawTextAt(text, x, y, align, static_cast<TextAlign>(Byte() % 3));
                break;
            }
            case 10: case 11: {
                const Image& image = assets.images[Byte() % assets.images.size()];
                std::vector<RigCorner> corners;
                for (int k = 0; k < 4; ++k) {
                    const float x = Number(), y = Number(), u = Number();
                    corners.push_back(RigCorner{x, y, u, Number()});
                }
                RigDrawQuads(Byte() % 5 ? image : nullptr, corners);
                break;
            }
            case 12: Cls(); break;
            case 13: Flip(0); break;
            case 14: {
                const int x = Int() % (2 * w), y = Int() % (2 * h), gw = Byte() % 32;
                GrabPixmap(x, y, gw, Byte() % 32);
                break;
            }
            case 15: {
                const int lw = Int(), lh = Int();
                SetLogicalResolution(lw, lh);
                break;
            }
        }
    }
};

}  // namespace fw
