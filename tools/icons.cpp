// The framework's icon strip, drawn as pixel art. Shapes are white and grey so the game can tint
// them; dark outlines are near-black because the loader makes pure black transparent.
#include <array>
#include <string>

#include "core/icons.h"
#include "tools/assets.h"

using namespace fw;

namespace {

using Art = std::array<const char*, 16>;

// Maps each art character to a pixel colour, from white through greys to the near-black outline.
// Any character not listed here, other than '.', gives fully transparent black. Because PaintArt
// writes it with SetPixel, that character clears whatever lay under it.
Colour InkOf(char c) {
    switch (c) {
        case 'o': return Rgb(14, 14, 22);
        case '#': return Rgb(255, 255, 255);
        case '+': return Rgb(214, 216, 226);
        case '=': return Rgb(156, 158, 172);
        case '-': return Rgb(96, 98, 112);
        case 'd': return Rgb(44, 46, 58);
        default: return Colour{0, 0, 0, 0};
    }
}

// Each art is 16 rows of exactly 16 characters. PaintArt reads all 256 without checking length, so
// a shorter row would read past its string; '.' leaves the pixel alone.
const Art ParticleArt{
    "................", "................", "................", "................",
    "......####......", ".....######.....", "....########....", "....########....",
    "....########....", "....########....", ".....######.....", "......####......",
    "................", "................", "................", "................",
};

const Art KeyArt{
    "................", "..oooooooooooo..", ".o############o.", "o##dddddddddd##o",
    "o#dddddddddddd=o", "o#dddddddddddd=o", "o#dddddddddddd=o", "o#dddddddddddd=o",
    "o#dddddddddddd=o", "o#dddddddddddd=o", "o#dddddddddddd=o", "o+=dddddddddd==o",
    "o==============o", "o--------------o", ".o------------o.", "..oooooooooooo..",
};

const Art GraphDotArt{
    "................", "................", "................", ".....oooooo.....",
    "....o++++++o....", "...o+##+++++o...", "...o+##+++++o...", "...o++++++++o...",
    "...o++++++++o...", "...o+++++++=o...", "...o++++++==o...", "....o======o....",
    ".....oooooo.....", "................", "................", "................",
};

const Art HatArt{
    "................", ".....oooooo.....", ".....o+--+o.....", ".....o+--+o.....",
    ".....o----o.....", ".ooooo++++ooooo.", ".o++-++==++-++o.", ".o---+====+---o.",
    ".o---+====+---o.", ".o++-++==++-++o.", ".ooooo++++ooooo.", ".....o----o.....",
    ".....o+--+o.....", ".....o+--+o.....", ".....oooooo.....", "................",
};

const Art AxisArt{
    "................", "......oooo......", "....oo#+++oo....", "...o##++++==o...",
    "...o#+++++==o...", "...o+++++===o...", "....o+++===o....", ".....oo==oo.....",
    "......o==o......", "......o==o......", "..oooo-==-oooo..", ".o++++----++++o.",
    "o+++++++++++++=o", "o=============-o", ".o------------o.", "..oooooooooooo..",
};

const Art ButtonArt{
    "................", ".....oooooo.....", "...oo######oo...", "..o##dddddd##o..",
    ".o#dddddddddd=o.", ".o#dddddddddd=o.", "o#dddddddddddd=o", "o#dddddddddddd=o",
    "o#dddddddddddd=o", "o#dddddddddddd=o", ".o+dddddddddd=o.", ".o=dddddddddd=o.",
    "..o==dddddd==o..", "...oo------oo...", ".....oooooo.....", "................",
};

const Art SquareScreenArt{
    "................", "..oooooooooooo..", "..o##########o..", "..o#dddddddd#o..",
    "..o#d++ddddd#o..", "..o#d+dddddd#o..", "..o#dddddddd#o..", "..o#dddddddd#o..",
    "..o#dddddddd#o..", "..o##########o..", "..oooooooooooo..", "......o==o......",
    "....oo====oo....", "....oooooooo....", "................", "................",
};

const Art WideScreenArt{
    "................", "................", "oooooooooooooooo", "o##############o",
    "o#dddddddddddd#o", "o#d++ddddddddd#o", "o#d+dddddddddd#o", "o#dddddddddddd#o",
    "o#dddddddddddd#o", "o##############o", "oooooooooooooooo", "......o==o......",
    "....oo====oo....", "....oooooooo....", "................", "................",
};

const Art WindowArt{
    "................", "................", ".oooooooooooooo.", ".o#########=-=o.",
    ".oooooooooooooo.", ".o+dddddddddd+o.", ".o+dddddddddd+o.", ".o+dddddddddd+o.",
    ".o+dddddddddd+o.", ".o+dddddddddd+o.", ".o+dddddddddd+o.", ".o++++++++++++o.",
    ".oooooooooooooo.", "................", "................", "................",
};

const Art FullScreenArt{
    "oooooooooooooooo", "o##############o", "o#dddddddddddd#o", "o#d####dd####d#o",
    "o#d###dddd###d#o", "o#d###dddd###d#o", "o#d#dd#dd#dd#d#o", "o#dddddddddddd#o",
    "o#dddddddddddd#o", "o#d#dd#dd#dd#d#o", "o#d###dddd###d#o", "o#d###dddd###d#o",
    "o#d####dd####d#o", "o#dddddddddddd#o", "o##############o", "oooooooooooooooo",
};

// Three bars of rising height sit in columns 1-4, 6-9 and 11-14, all drawn lit; PaintBars darkens
// the ones past its count.
const Art BarsArt{
    "................", "...........oooo.", "...........o##o.", "...........o#+o.",
    "...........o#+o.", "......oooo.o#+o.", "......o##o.o#+o.", "......o#+o.o#+o.",
    "......o#+o.o#+o.", ".oooo.o#+o.o#+o.", ".o##o.o#+o.o#+o.", ".o#+o.o#+o.o#+o.",
    ".o#+o.o#+o.o#+o.", ".o++o.o++o.o++o.", ".oooo.oooo.oooo.", "................",
};

// The band runs off the cell's right edge with no outline there. TrackRightArt is its mirror: open
// on the left and closed on the right.
const Art TrackLeftArt{
    "................", "................", "................", "................",
    "................", "...ooooooooooooo", "..o-------------", ".o-ddddddddddddd",
    ".o-ddddddddddddd", "..o=============", "...o############", "....oooooooooooo",
    "................", "................", "................", "................",
};

const Art TrackRightArt{
    "................", "................", "................", "................",
    "................", "ooooooooooooo...", "-------------o..", "ddddddddddddd=o.",
    "ddddddddddddd=o.", "=============o..", "############o...", "oooooooooooo....",
    "................", "................", "................", "................",
};

const Art KnobArt{
    "................", ".....oooooo.....", "....o######o....", "....o#++++=o....",
    "....o#----=o....", "....o#++++=o....", "....o#----=o....", "....o#++++=o....",
    "....o#----=o....", "....o#++++=o....", "....o#----=o....", "....o#++++=o....",
    "....o#++++=o....", "....o======o....", ".....oooooo.....", "................",
};

const Art SpeakerArt{
    "................", "................", "......oo........", ".....o#o........",
    "....o##o........", ".oooo#+o........", ".o##o++o........", ".o#+o++o........",
    ".o#+o++o........", ".o++o++o........", ".oooo=+o........", "....o==o........",
    ".....o=o........", "......oo........", "................", "................",
};

// The sound waves beside the speaker, smallest first.
const Art WaveOneArt{
    "................", "................", "................", "................",
    "................", "................", ".........#......", "..........#.....",
    "..........#.....", ".........#......", "................", "................",
    "................", "................", "................", "................",
};

// The waves sit in columns 9 to 14, right of the speaker's columns 1 to 7. Overlaying them on a
// speaker frame therefore never overwrites the speaker itself.
const Art WaveTwoArt{
    "................", "................", "................", "...........#....",
    "............#...", "............#...", "............#...", "............#...",
    "............#...", "............#...", "............#...", "...........#....",
    "................", "................", "................", "................",
};

const Art WaveThreeArt{
    "................", ".............#..", "..............#.", "..............#.",
    "..............#.", "..............#.", "..............#.", "..............#.",
    "..............#.", "..............#.", "..............#.", "..............#.",
    "..............#.", ".............#..", "................", "................",
};

const Art CabinetArt{
    "................", "...oooooooooo...", "...o########o...", "...o#dddddd=o...",
    "...o#d-==-d=o...", "...o#d=##=d=o...", "...o#d-==-d=o...", "...o#dddddd=o...",
    "...o#d-==-d=o...", "...o#=-##-==o...", "...o#=-##-==o...", "...o#d-==-d=o...",
    "...o#dddddd=o...", "...o========o...", "...oooooooooo...", "................",
};

const Art HeadphonesArt{
    "................", ".....oooooo.....", "...oo######oo...", "..o##oooooo##o..",
    ".o#oo......oo#o.", ".o#o........o#o.", ".o#o........o#o.", "oooo........oooo",
    "o##o........o##o", "o#+o........o#+o", "o#+o........o#+o", "o#+o........o#+o",
    "o++o........o++o", "oooo........oooo", "................", "................",
};

// Like the waves, the note has no outline and is drawn only right of the speaker's columns, so it
// overlays a speaker frame.
const Art NoteArt{
    "................", "................", "................", "............#...",
    "............##..", "............#.#.", "............#..#", "............#...",
    "............#...", "..........###...", ".........####...", ".........###....",
    "................", "................", "................", "................",
};

// The tip is the cell's top-left pixel, row 0 column 0, so the cell's origin coincides with the
// tip.
const Art PointerArt{
    "o...............", "oo..............", "o#o.............", "o##o............",
    "o###o...........", "o####o..........", "o#####o.........", "o######o........",
    "o#######o.......", "o########o......", "o###+#oooo......", "o##o+#o.........",
    "o#o.o+#o........", "oo..o+#o........", ".....o+#o.......", "......ooo.......",
};

// Draws one 16 by 16 art into the sheet cell for frame, with cells numbered row by row, eight to a
// row. Pixels are overwritten, not blended, and '.' is skipped. A second art drawn into the same
// frame therefore replaces only the pixels it marks.
void PaintArt(Canvas& sheet, int frame, const Art& art) {
    // Example: frame 11 lands at column 3, row 1, so its top-left pixel is (48, 16); frames 0 to
    // 63 fill the 128-pixel sheet.
    int ox = frame % 8 * 16;
    int oy = frame / 8 * 16;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            char c = art[y][x];
            if (c != '.') SetPixel(sheet, ox + x, oy + y, InkOf(c));
        }
    }
}

// Unlit bars of the level gauge keep their outline and go dark inside.
void PaintBars(Canvas& sheet, int frame, int lit) {
    // Works on a copy so BarsArt stays fully lit for the next call.
    Art art = BarsArt;
    std::array<std::string, 16> rows;
    for (int y = 0; y < 16; ++y) {
        rows[y] = art[y];
        // Bar n, counting from 0, starts at column 1 + 5n, so starting here leaves the first lit
        // bars untouched. Example: lit 2 starts at column 11 and turns only the third bar's '#'
        // and '+' into 'd', keeping its 'o' outline. Lit 3 starts at 16 and changes nothing.
        for (int x = 1 + lit * 5; x < 16; ++x) {
            if (rows[y][x] == '#' || rows[y][x] == '+') rows[y][x] = 'd';
        }
        // art[y] now points into rows[y]'s buffer, so rows must not change or go out of scope
        // before PaintArt below reads it.
        art[y] = rows[y].c_str();
    }
    PaintArt(sheet, frame, art);
}

}  // namespace

// Builds the 128 by 128 sheet, eight by eight cells of 16 pixels. Each icon goes at the frame
// number the game's icon constants give it; cells no icon names keep the canvas's initial zero
// alpha.
Canvas MakeIconSheet() {
    Canvas sheet = MakeCanvas(128, 128);
    PaintArt(sheet, ParticleIcon, ParticleArt);
    PaintArt(sheet, KeyIcon, KeyArt);
    PaintArt(sheet, GraphDotIcon, GraphDotArt);
    PaintArt(sheet, HatIcon, HatArt);
    PaintArt(sheet, AxisIcon, AxisArt);
    PaintArt(sheet, ButtonIcon, ButtonArt);
    PaintArt(sheet, SquareScreenIcon, SquareScreenArt);
    PaintArt(sheet, WideScreenIcon, WideScreenArt);
    PaintArt(sheet, WindowIcon, WindowArt);
    PaintArt(sheet, FullScreenIcon, FullScreenArt);
    // The gauge frames differ only in how many bars are lit: three, two or one.
    PaintBars(sheet, ThreeBarsIcon, 3);
    PaintBars(sheet, TwoBarsIcon, 2);
    PaintBars(sheet, OneBarIcon, 1);
    PaintArt(sheet, TrackLeftIcon, TrackLeftArt);
    PaintArt(sheet, TrackRightIcon, TrackRightArt);
    PaintArt(sheet, KnobIcon, KnobArt);

    // One speaker a sound driver, each told apart by its waves or its shape.
    const int speakers = FirstSpeakerIcon;
    // Six frames from FirstSpeakerIcon are used. The plain speaker goes first into the frames that
    // get marks beside it, since the later overlays write only their own pixels.
    for (int frame : {speakers, speakers + 3, speakers + 4, speakers + 5}) {
        PaintArt(sheet, frame, SpeakerArt);
    }
    // The first speaker frame carries all three waves.
    for (const Art* wave : {&WaveOneArt, &WaveTwoArt, &WaveThreeArt}) PaintArt(sheet, speakers, *wave);
    // The second and third frames have no speaker body; the cabinet and headphones art fill them
    // alone.
    PaintArt(sheet, speakers + 1, CabinetArt);
    PaintArt(sheet, speakers + 2, HeadphonesArt);
    // Frame +3 gets the two smallest waves and frame +4 only the smallest, so the wave count tells
    // these speakers apart.
    PaintArt(sheet, speakers + 3, WaveOneArt);
    PaintArt(sheet, speakers + 3, WaveTwoArt);
    PaintArt(sheet, speakers + 4, WaveOneArt);
    // The last speaker frame carries a note instead of waves.
    PaintArt(sheet, speakers + 5, NoteArt);

    PaintArt(sheet, PointerIcon, PointerArt);
    return sheet;
}
