/*
 * Runs one timed game. SetUpGame puts the difficulty's word into object slots from 0 and clears
 * every slot, PlayFrame runs one frame, and FinishGame hands the end to EndGame; RunGame calls
 * them in that order. Each frame places the gun from the pointer, fires one bullet per press,
 * eases the unlit letters toward a moving formation and moves bullets, which light an unlit letter
 * or put out a lit one. Lighting every letter turns the remaining frames into score, gives back
 * some time and picks a new formation. All state lives in the shared Play and Game globals.
 */
#include "game/play.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fribbleworks/framework.h>

#include "game/title.h"

using namespace fw;

PlayObjects Play;

namespace {

constexpr std::array<const char*, 3> Words = {"EASY", "HARDER", "REALLYHARD"};
constexpr int GunGlyph = 'A';
constexpr int BulletGlyph = '|';
// "Game Over" stays on screen this long before the name entry.
constexpr int GameOverMillis = 1500;

// Any mode outside 0 to 2 is treated as 0.
int ModeIndex(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }

double SinDeg(double degrees) { return std::sin(degrees * std::numbers::pi / 180.0); }
double CosDeg(double degrees) { return std::cos(degrees * std::numbers::pi / 180.0); }

// The whole seconds the clock shows for the frames left.
int SecondsShown(int timeLeft) { return std::max(timeLeft / 60, 0); }


// Row formations take W every frame, so a display change mid-game still spans the width.
float RowX(int i, int n, int w) { return static_cast<float>((i + 0.5) * w / (n + 0.5)); }

// Letters sit 32 degrees apart on an ellipse of a third of the display around its centre; Phase
// turns it, forwards or backwards and at different rates per pattern. Pattern 4 turns x at four
// times and y at eight times the phase, pattern 5 keeps x in a row, and pattern 0 is a still row
// at y 100.
void SetFormationTarget(GameObject& letter, int i, int n) {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    const double p = Play.Phase;
    const double cx = w / 2;
    const double cy = h / 2;
    const double rx = w / 3;
    const double ry = h / 3;
    const double a = 32.0 * i;
    double x = 0;
    double y = 0;
    switch (Play.Pattern) {
        case 1: x = cx + rx * SinDeg(a + p); y = cy - ry * CosDeg(a + p); break;
        case 2: x = cx + rx * SinDeg(a - p); y = cy - ry * CosDeg(a - p); break;
        case 3: x = cx + rx * SinDeg(a + 4 * p); y = cy - ry * CosDeg(a + 4 * p); break;
        case 4: x = cx + rx * SinDeg(a - 4 * p); y = cy - ry * CosDeg(a - 8 * p); break;
        case 5: x = RowX(i, n, w); y = cy - ry * CosDeg(a + 2 * p); break;
        case 6: x = cx + rx * SinDeg(a - 2 * p); y = cy - (h / 12) * CosDeg(a + 2 * p); break;
        default: x = RowX(i, n, w); y = 100; break;
    }
    letter.TargetX = static_cast<float>(x);
    letter.TargetY = static_cast<float>(y);
}

void DrawCentred(float x, float y, const std::string& text) {
    DrawAlignedText(static_cast<int>(x), static_cast<int>(y), text, AlignCentre, AlignCentre);
}

// The gun moves against the pointer, 1.2 times as far: with w = 800 and the cursor at 500, offset
// is 100 and x is 280, and the angle is 100 / 800 * 175, about 21. The gun stays 24 units from
// each edge and rises as it tilts.
void PlaceGun() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    const int offset = Frame.CursorX - w / 2;
    const int x = static_cast<int>(w / 2 - offset * 1.2);
    Play.GunX = std::clamp(x, 24, w - 24);
    // The pointer never leaves the screen, but the angle is kept to the gun's swing all the same.
    Play.GunAngle = std::clamp(static_cast<int>(static_cast<double>(offset) / w * 175), -87, 87);
    Play.GunY = static_cast<int>(h * 0.97 - std::abs(Play.GunAngle));
}

void DrawClockAndScore() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    ResetDrawState();
    UseFont(MainFace, 3);
    ApplyColour(120, 120, 120, 1);
    DrawAlignedText(w / 2, h / 2, std::to_string(SecondsShown(Play.TimeLeft)), AlignCentre, AlignCentre);
    UseFont(MainFace, 2);
    DrawAlignedText(w / 2, h - 48, std::to_string(static_cast<int64_t>(Play.DisplayedScore)), AlignCentre, AlignCentre);
    // The shown score closes a fifth of the gap each frame (0 toward 1000 gives 200, then 360) and
    // snaps once within 5.
    Play.DisplayedScore -= (Play.DisplayedScore - Game.CurrentScore) / 5;
    if (std::abs(Play.DisplayedScore - Game.CurrentScore) < 5) Play.DisplayedScore = Game.CurrentScore;
}

void DrawGun() {
    UseFont(MainFace, 5);
    ApplyColour(100, 255, 100, 1);
    ApplyRotation(Play.GunAngle);
    DrawAlignedText(Play.GunX, Play.GunY, std::string(1, GunGlyph), AlignCentre, AlignCentre);
}

// Firing is edge-triggered: FireLatch is set on a press and cleared only on release, and there are
// no shots once time is up. The sound plays even when no slot is found.
void Fire() {
    const bool held = ScreenButtonHeld(1);
    if (!held) Play.FireLatch = 0;
    if (!held || Play.FireLatch != 0 || Play.TimeLeft <= 0) return;
    PlaySoundEffect(3, 1, 1, 0);
    Play.FireLatch = 1;
    const int slot = FindFreeBulletSlot();
    if (slot <= 0) return;
    GameObject& bullet = Play.ObjectTable[slot];
    bullet.Glyph = BulletGlyph;
    bullet.X = static_cast<float>(Play.GunX);
    bullet.Y = static_cast<float>(Display.LogicalHeight * 0.97 - std::abs(Play.GunAngle));
    // A bullet's TargetX and TargetY hold its step per frame, 20 units along the gun's angle;
    // angle 0 gives (0, -20), straight up.
    bullet.TargetX = static_cast<float>(20 * SinDeg(Play.GunAngle));
    bullet.TargetY = static_cast<float>(-20 * CosDeg(Play.GunAngle));
    bullet.Lit = 0;
}

// True when every letter was lit as the frame began.
bool MoveLetters() {
    ResetDrawState();
    bool allLit = true;
    const int n = Play.LetterCount;
    for (int i = 0; i < n; ++i) {
        GameObject& letter = Play.ObjectTable[i];
        if (letter.Lit != 0) {
            ApplyColour(255, 100, 100, 0.5f);
        } else {
            ApplyColour(255, 255, 100, 1);
        }
        UseFont(MainFace, 5);
        ApplyRotation(0);
        // Lit letters and cleared slots stay where they are; only unlit letters ease a sixth of
        // the way toward the target each frame. The new target is set after the move, so each move
        // uses the previous frame's target.
        if (letter.Lit == 0 && letter.Glyph > 0) {
            allLit = false;
            letter.X -= (letter.X - letter.TargetX) / 6;
            letter.Y -= (letter.Y - letter.TargetY) / 6;
        }
        SetFormationTarget(letter, i, n);
        DrawCentred(letter.X, letter.Y, std::string(1, static_cast<char>(letter.Glyph)));
    }
    return allLit;
}

// Remaining frames become score; time then grows by (45 - 10 * mode) * 20, capped at the starting
// time: +900 up to 4500 on mode 0, +500 up to 2700 on mode 2.
void CountCompletion() {
    Game.CurrentScore += Play.TimeLeft;
    const int mode = ModeIndex(Game.CurrentGameMode);
    Play.TimeLeft = std::min(Play.TimeLeft + (45 - 10 * mode) * 20, StartTimeOf(mode));
    Play.Pattern = RandInt(0, 6);
    for (int i = 0; i < Play.LetterCount; ++i) Play.ObjectTable[i].Lit = 0;
}

// A letter counts as hit when it lies within 48 units on both axes; in each group the last such
// letter in the table wins.
void HitLetters(GameObject& bullet) {
    int litHit = -1;
    int unlitHit = -1;
    for (int j = 0; j < Play.LetterCount; ++j) {
        const GameObject& letter = Play.ObjectTable[j];
        if (letter.Glyph <= 0) continue;
        if (std::abs(bullet.Y - letter.Y) >= 48 || std::abs(bullet.X - letter.X) >= 48) continue;
        if (letter.Lit != 0) {
            litHit = j;
        } else {
            unlitHit = j;
        }
    }
    // Lighting wins over putting out, so one bullet changes one letter at most.
    const int hit = unlitHit >= 0 ? unlitHit : litHit;
    if (hit < 0) return;
    Play.ObjectTable[hit].Lit = unlitHit >= 0 ? 1 : 0;
    PlaySoundEffect(2, 1, 1, 0);
    // Clearing the glyph frees the bullet's slot.
    bullet.Glyph = 0;
}

void MoveBullets() {
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    for (int s = FirstBulletSlot; s <= LastObjectSlot; ++s) {
        GameObject& bullet = Play.ObjectTable[s];
        if (bullet.Glyph <= 0) continue;
        ResetDrawState();
        ApplyColour(100, 255, 255, 1);
        UseFont(MainFace, 5);
        // atan2(x, -y) gives 0 degrees for a bullet heading straight up, matching the gun's
        // rotation.
        ApplyRotation(static_cast<float>(std::atan2(bullet.TargetX, -bullet.TargetY) * 180.0 /
                                         std::numbers::pi));
        bullet.X += bullet.TargetX;
        bullet.Y += bullet.TargetY;
        // A bullet more than 64 units beyond any edge is freed.
        if (bullet.Y < -64 || bullet.Y > h + 64 || bullet.X < -64 || bullet.X > w + 64) bullet.Glyph = 0;
        // A bullet freed as it leaves is not drawn, but still tested against the letters.
        if (bullet.Glyph > 0) DrawCentred(bullet.X, bullet.Y, std::string(1, BulletGlyph));
        HitLetters(bullet);
    }
}

// Over 32 frames the panel and logo leave the title layout: offset grows from 25 to 800 as
// SlideOut counts down, pushing the panel right and the logo down.
void DrawSlideOut() {
    ResetDrawState();
    if (Play.SlideOut <= 0) return;
    Play.SlideOut -= 1;
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    const int b = HiscorePanelWidth();
    const int offset = 800 - 25 * Play.SlideOut;
    DrawHiscorePanel(w - (b + 5) + offset, b, Game.CurrentGameMode, Game.CurrentLevel,
                     Game.CurrentGameFlags, 1);
    ApplyColour(255, 255, 255, 1);
    ApplyScale(1);
    DrawImageAt(Assets.GameLogo, (w - b) / 2, h / 2 - ImageHeightOf(Assets.GameLogo) / 2 + offset, 0);
}

// An outline is built from layers: the text at every offset within 3 units in the reset colour,
// then within 2 units in near-black, then yellow on top.
void DrawGameOver() {
    const int cx = Display.LogicalWidth / 2;
    const int cy = Display.LogicalHeight / 2;
    const std::string text = "Game Over";
    SetTextFont(Assets.Fonts[5]);
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            ResetDrawState();
            DrawAlignedText(cx + dx, cy + dy, text, AlignCentre, AlignCentre);
        }
    }
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            ResetDrawState();
            ApplyColour(8, 8, 8);
            DrawAlignedText(cx + dx, cy + dy, text, AlignCentre, AlignCentre);
        }
    }
    ResetDrawState();
    ApplyColour(255, 255, 0);
    DrawAlignedText(cx, cy, text, AlignCentre, AlignCentre);
}

}  // namespace

std::string WordOf(int mode) { return Words[ModeIndex(mode)]; }

// Frames of play: 4500 for mode 0, 3600 for mode 1 and 2700 for mode 2.
int StartTimeOf(int mode) { return (100 - 20 * ModeIndex(mode)) * 45; }


// Searches from the top slot down to FirstBulletSlot for a zero glyph. When every bullet slot is
// taken, the last slot found is returned again, so its live bullet is overwritten; before any slot
// has been found that is 0, and Fire then shoots nothing.
int FindFreeBulletSlot() {
    for (int s = LastObjectSlot; s >= FirstBulletSlot; --s) {
        if (Play.ObjectTable[s].Glyph == 0) {
            Play.LastFreeBulletSlot = s;
            return s;
        }
    }
    return Play.LastFreeBulletSlot;
}

void SetUpGame() {
    Game.CurrentScore = 0;
    Game.CurrentBadges = 0;
    // Every best value but the first is cleared.
    std::fill(Game.CurrentBest.begin() + 1, Game.CurrentBest.end(), 0);
    Draw.BackdropColour = {0, 0.6f, 0.1f};
    Draw.BackdropTarget = {0, 0.6f, 0.1f};
    for (GameObject& slot : Play.ObjectTable) slot = {};

    const int mode = ModeIndex(Game.CurrentGameMode);
    const std::string word = WordOf(mode);
    const int n = static_cast<int>(word.size());
    const int w = Display.LogicalWidth;
    const int h = Display.LogicalHeight;
    for (int i = 0; i < n; ++i) {
        GameObject& letter = Play.ObjectTable[i];
        letter.Glyph = static_cast<unsigned char>(word[i]);
        letter.TargetX = RowX(i, n, w);
        letter.TargetY = 100;
        // Letters start in a row spaced 32 apart and lower on harder modes, then ease up to their
        // targets.
        letter.X = static_cast<float>(w / 2 - 100 + 32 * i);
        letter.Y = static_cast<float>(h * 0.65 + 48 * mode);
    }

    Play.LetterCount = n;
    Play.TimeLeft = StartTimeOf(mode);
    Play.Pattern = 0;
    Play.Phase = 0;
    Play.DisplayedScore = 0;
    // The click that started the game must be let go before the first shot.
    Play.FireLatch = 1;
    Play.SlideOut = 32;
    Play.EndCode = 0;
}

bool PlayFrame() {
    BeginFrame(1);
    ResetDrawState();
    DrawBackdrop();
    // Same backdrop scale and scenery as the title, with no vertical shift.
    Title.BackdropScale = Display.LogicalWidth == 1600 ? 26 : 24;
    DrawScenery(0);
    ResetDrawState();

    PlaceGun();
    DrawClockAndScore();
    DrawGun();
    Fire();

    Play.Phase += 0.5f;
    if (Play.Phase > 360) Play.Phase -= 360;

    const bool allLit = MoveLetters();
    Play.TimeLeft -= 1;
    // The end is decided before a completion can give time back.
    if (Play.TimeLeft < 0) Play.EndCode = 1;
    if (allLit) CountCompletion();
    MoveBullets();
    DrawSlideOut();

    if (FinishFrame(Game.MouseControl) == PauseQuitGame) Play.EndCode = PauseQuitGame;
    // Once the game has ended, "Game Over" is drawn between two flips and true stops RunGame's
    // loop.
    if (Play.EndCode == 0) return false;
    Flip(-1);
    DrawGameOver();
    Flip(-1);
    return true;
}

void FinishGame() {
    // Tells EndGame whether the game was quit from the pause menu, and how long "Game Over" is
    // held.
    EndGame(Play.EndCode == PauseQuitGame, GameOverMillis);
}

void RunGame() {
    SetUpGame();
    while (!PlayFrame()) {
    }
    FinishGame();
}
