// The game's icon for the desktop and the window: its initial lit up on a dark tile, with the gun
// below firing up at it, drawn afresh at each size so small ones stay sharp.
#include <algorithm>
#include <cctype>

#include "tools/assets.h"
#include "tools/lettering.h"

Canvas MakeGameIcon(const std::string& line1, int size) {
    const float unit = static_cast<float>(size) / 64;  // designed on a 64-pixel grid
    const float reach = 4 * unit + 2;
    Canvas canvas = MakeCanvas(size, size);
    const auto at = [unit](float x, float y) { return Point{x * unit, y * unit}; };

    Field tile = MakeField(size, size);
    AddRoundBox(tile, at(2, 2), at(62, 62), 12 * unit, reach);
    PaintField(canvas, tile, {}, VerticalGradient({Rgb(40, 34, 110), Rgb(14, 10, 48)}, 0, static_cast<float>(size)));
    PaintBevel(canvas, tile, 2 * unit, 0.35f);

    const char initial = line1.empty() ? 'T' : static_cast<char>(std::toupper(static_cast<unsigned char>(line1[0])));
    const std::string letter(1, initial);
    const float glyph = 3.1f * unit, thick = std::max(7 * unit, 2.0f);
    const float width = LineWidth(letter, glyph, thick, 0);
    Field word = MakeField(size, size);
    StrokeGlyphs(word, LayOutLine(letter, (size - width) / 2, 41 * unit, glyph, thick, 0), thick, reach);
    PaintField(canvas, word, {3 * unit, 0, 0, 1}, Solid(Rgb(22, 12, 50)));
    PaintField(canvas, word, {}, VerticalGradient({Rgb(255, 246, 160), Rgb(255, 190, 40), Rgb(230, 110, 20)}, 8 * unit, 42 * unit));
    PaintBevel(canvas, word, 2 * unit, 0.5f);

    Field gun = MakeField(size, size);
    AddRoundBox(gun, at(22, 52), at(42, 58), 3 * unit, reach);
    AddCapsule(gun, at(32, 47), at(32, 53), 2.5f * unit, reach);
    PaintField(canvas, gun, {}, VerticalGradient({Rgb(200, 235, 255), Rgb(80, 140, 220)}, 46 * unit, 58 * unit));
    Field shot = MakeField(size, size);
    AddDisc(shot, at(32, 44), 2 * unit, reach);
    PaintField(canvas, shot, {1.5f * unit, 0, 0, 2 * unit}, Solid(Rgb(255, 255, 255, 0.5f)));
    PaintField(canvas, shot, {}, Solid(Rgb(255, 255, 255)));
    return canvas;
}
