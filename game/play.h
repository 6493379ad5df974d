// The play loop: one timed game, from the click on "Click Here to Start" to the new record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
    // The game in progress; set up afresh by every game.
    int32_t LetterCount = 0;
    int32_t TimeLeft = 0;
    int32_t Pattern = 0;
    float Phase = 0;
    float DisplayedScore = 0;
    int32_t FireLatch = 1;
    int32_t SlideOut = 32;
    int32_t EndCode = 0;  // 0 playing, 1 time ran out, 99 quit from the pause menu
    // The gun as the last frame placed it.
    int32_t GunX = 0;
    int32_t GunY = 0;
    int32_t GunAngle = 0;
};
extern PlayObjects Play;

void RunGame();
int FindFreeBulletSlot();

// The pieces of RunGame, in the order it runs them.
void SetUpGame();
// One frame of play; true when the game has ended ("Game Over" is then on screen).
bool PlayFrame();
void FinishGame();

// The word of a difficulty: 0 "EASY", 1 "HARDER", 2 "REALLYHARD".
std::string WordOf(int mode);
int StartTimeOf(int mode);
