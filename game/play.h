// The play loop: one timed game, from the click on "Click Here to Start" to the new record.
#pragma once

#include <array>

struct GameObject {
    float Glyph = 0;
    float TargetX = 0;
    float TargetY = 0;
    float X = 0;
    float Y = 0;
    float Lit = 0;
};

enum ObjectSlots { FirstLetterSlot = 0, FirstBulletSlot = 20, LastObjectSlot = 500 };

struct PlayObjects {
    std::array<GameObject, 501> ObjectTable{};
    int LastFreeBulletSlot = 0;
};
extern PlayObjects Play;

void RunGame();
int FindFreeBulletSlot();
