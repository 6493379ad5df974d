// The pictures and sounds of the asset pack, each made from code, the same on every run.
#pragma once

#include <string>
#include <vector>

#include "tools/canvas.h"

// Files/Common
Canvas MakeIconSheet();      // 64 cells of 16 x 16, 8 a row
Canvas MakeFrameworkLogo();
Canvas MakeSiteLogo();
// A game's folder
Canvas MakeGameLogo(const std::string& line1, const std::string& line2);  // the title, in capitals
Canvas MakeSceneryStrip();   // far layer, near layer, ground strip, spare: 64 x 64 each
Canvas MakeBadgeSheet();     // 16 cells of 64 x 64, 4 a row
// The game's icon, size x size, from the first letter of its title
Canvas MakeGameIcon(const std::string& line1, int size);

// Mono sound, samples from -1 to 1.
struct Wave {
    int rate = 44100;
    std::vector<float> samples;
};

Wave MakeJingle();
Wave MakeLetterHit();
Wave MakeShot();
Wave MakeClick();
// 16-bit PCM; false when the file cannot be written whole.
bool SaveWave(const Wave& wave, const std::string& path);

// The tool's one tune, a four-channel module of four bars over four sampled loops.
std::string MakeTune();
// False when the file cannot be written whole.
bool SaveBytes(const std::string& bytes, const std::string& path);

// Copies the faces listed in the fonts list (package, source, target, family, designers; tab
// separated, # comments) into the folder. Returns the problems found, one line each.
std::vector<std::string> CopyFonts(const std::string& listPath, const std::string& folder);
