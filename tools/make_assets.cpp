// The asset pack, one folder per call:
//   fribbleworks-make-assets common FILES_FOLDER FONTS_LIST
//       the framework's shared assets, into FILES_FOLDER/Common
//   fribbleworks-make-assets game GAME_FOLDER TITLE_LINE1 TITLE_LINE2 [NNN=SOUND ...] [NAME.mod=tune]
//       one game's: its logo with its title, the scenery strip, the badges, and each listed
//       sound effect as NNN.wav (SOUND one of letter-hit, shot, click), the tool's tune as
//       NAME.mod, and its window icon
//   fribbleworks-make-assets icons ICON_THEME_FOLDER NAME TITLE_LINE1
//       the game's icon at the desktop's usual sizes, as ICON_THEME_FOLDER/NxN/apps/NAME.png
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/assets.h"

namespace {

namespace fs = std::filesystem;

struct SoundMaker {
    const char* name;
    Wave (*make)();
};

const std::vector<SoundMaker> SoundMakers{{"letter-hit", MakeLetterHit}, {"shot", MakeShot}, {"click", MakeClick}};

using Problems = std::vector<std::string>;

constexpr int WindowIconSize = 64;
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A failed folder is recorded rather than fatal, so the writes that follow still run and each adds
// its own "cannot write" problem.
void MakeFolder(const fs::path& folder, Problems& problems) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) problems.push_back("cannot make " + folder.string() + ": " + error.message());
}

void WritePicture(const Canvas& canvas, const fs::path& path, Problems& problems) {
    if (!SaveCanvas(canvas, path.string())) problems.push_back("cannot write " + path.string());
}

void WriteSound(const Wave& wave, const fs::path& path, Problems& problems) {
    if (!SaveWave(wave, path.string())) problems.push_back("cannot write " + path.string());
}

// Writes the shared pictures and the jingle into files/Common, then appends every problem that
// CopyFonts returns, so one run reports all of its failures together.
Problems MakeCommon(const fs::path& files, const std::string& fontList) {
    Problems problems;
    const fs::path common = files / "Common";
    MakeFolder(common, problems);
    WritePicture(MakeIconSheet(), common / "icons.png", problems);
    WritePicture(MakeFrameworkLogo(), common / "logo.png", problems);
    WritePicture(MakeSiteLogo(), common / "Gridwell.png", problems);
    WriteSound(MakeJingle(), common / "badgeget.wav", problems);
    for (const std::string& problem : CopyFonts(fontList, common.string())) problems.push_back(problem);
    return problems;
}

// "098=click": the effect's number as three digits, and a maker's name.
const SoundMaker* SoundOf(const std::string& job, std::string& number) {
    // number is set from the text before '=' even when the job is refused. Without an '=', find
    // gives npos, substr takes the whole job and eq != 3 rejects it. For example, "098=click"
    // gives eq 3, number "098" and a match on "click", while "98=click" (eq 2) and "000=shot" are
    // refused.
    const size_t eq = job.find('=');
    number = job.substr(0, eq);
    if (eq != 3 || number.find_first_not_of("0123456789") != std::string::npos || number == "000") return nullptr;
    // The part after '=' has to equal a maker's name exactly, so "098=Click" or "098=click " finds
    // nothing.
    for (const SoundMaker& maker : SoundMakers)
        if (job.substr(eq + 1) == maker.name) return &maker;
    return nullptr;
}

// "title.mod=tune": a plain file name ending in .mod.
bool IsTuneJob(const std::string& job) {
    const std::string suffix = ".mod=tune";
    // The size check needs at least one character before ".mod=tune", so the bare ".mod=tune" is
    // refused.
    if (job.size() <= suffix.size() || !job.ends_with(suffix)) return false;
    // Only "=tune" is cut, so "title.mod=tune" gives "title.mod". A name with '/', '\\' or '=', or
    // one starting with a dot, is refused.
    const std::string name = job.substr(0, job.size() - std::string("=tune").size());
    return name.find_first_of("/=\\") == std::string::npos && name[0] != '.';
}

Problems MakeGame(const fs::path& folder, const std::string& line1, const std::string& line2,
                  const std::vector<std::string>& sounds) {
    Problems problems;
    MakeFolder(folder, problems);
    WritePicture(MakeGameLogo(line1, line2), folder / "logo.png", problems);
    WritePicture(MakeSceneryStrip(), folder / "menu.png", problems);
    WritePicture(MakeBadgeSheet(), folder / "badges.png", problems);
    // The window icon uses only the first title line, at WindowIconSize pixels.
    WritePicture(MakeGameIcon(line1, WindowIconSize), folder / "icon.png", problems);
    for (const std::string& job : sounds) {
        // Tune jobs are tried first, and a tune job never reaches SoundOf.
        if (IsTuneJob(job)) {
            // Cuts the same "=tune" suffix that IsTuneJob cut, so the file is named exactly as it
            // was checked.
            const fs::path path = folder / job.substr(0, job.size() - std::string("=tune").size());
            if (!SaveBytes(MakeTune(), path.string())) problems.push_back("cannot write " + path.string());
            continue;
        }
        std::string number;
        const SoundMaker* maker = SoundOf(job, number);
        // A job that is neither kind is reported and skipped, and the jobs after it still run.
        if (!maker) {
            problems.push_back("not a sound effect (NNN=letter-hit, shot or click) or a tune (NAME.mod=tune): " + job);
            continue;
        }
        // A repeated number overwrites the earlier file, so "001=shot 001=click" leaves the click
        // in 001.wav.
        WriteSound(maker->make(), folder / (number + ".wav"), problems);
    }
    return problems;
}

Problems MakeIcons(const fs::path& theme, const std::string& name, const std::string& line1) {
    Problems problems;
    // Each size gets its own folder, so 48 writes theme/48x48/apps/NAME.png, and a failure at one
    // size does not stop the others.
    for (int size : IconSizes) {
        const std::string side = std::to_string(size);
        const fs::path folder = theme / (side + "x" + side) / "apps";
        MakeFolder(folder, problems);
        WritePicture(MakeGameIcon(line1, size), folder / (name + ".png"), problems);
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name, so args[0] is the mode word.
    const std::vector<std::string> args(argv + 1, argv + argc);
    Problems problems;
    if (args.size() == 3 && args[0] == "common") {
        problems = MakeCommon(args[1], args[2]);
    } else if (args.size() >= 4 && args[0] == "game") {
        problems = MakeGame(args[1], args[2], args[3], {args.begin() + 4, args.end()});
    } else if (args.size() == 4 && args[0] == "icons") {
        problems = MakeIcons(args[1], args[2], args[3]);
    } else {
        std::fprintf(stderr,
                     "usage: fribbleworks-make-assets common FILES_FOLDER FONTS_LIST\n"
                     "       fribbleworks-make-assets game GAME_FOLDER TITLE_LINE1 TITLE_LINE2 [NNN=SOUND ...] [NAME.mod=tune]\n"
                     "       fribbleworks-make-assets icons ICON_THEME_FOLDER NAME TITLE_LINE1\n");
        // Exit code 2 marks bad usage, apart from 1, which means a run that reported problems.
        return 2;
    }
    // Problems print only after the whole run, so files written before a failure stay on disk even
    // when the exit code is 1.
    for (const std::string& problem : problems) std::fprintf(stderr, "fribbleworks-make-assets: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}
