// make-assets FILES_FOLDER FONTS_LIST: writes the whole asset pack into FILES_FOLDER.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tools/assets.h"

namespace {

struct PictureJob {
    const char* file;
    Canvas (*make)();
};

struct SoundJob {
    const char* file;
    Wave (*make)();
};

const std::vector<PictureJob> PictureJobs{
    {"Common/icons.png", MakeIconSheet},     {"Common/logo.png", MakeFrameworkLogo},
    {"Common/Gridwell.png", MakeSiteLogo},   {"285/logo.png", MakeGameLogo},
    {"285/menu.png", MakeSceneryStrip},      {"285/badges.png", MakeBadgeSheet},
};

const std::vector<SoundJob> SoundJobs{
    {"Common/badgeget.wav", MakeJingle},
    {"285/002.wav", MakeLetterHit},
    {"285/003.wav", MakeShot},
    {"285/098.wav", MakeClick},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-assets FILES_FOLDER FONTS_LIST\n");
        return 2;
    }
    const std::filesystem::path files = argv[1];
    std::vector<std::string> problems;
    for (const char* folder : {"Common", "285"}) {
        std::error_code error;
        std::filesystem::create_directories(files / folder, error);
        if (error) problems.push_back("cannot make " + (files / folder).string() + ": " + error.message());
    }
    for (const PictureJob& job : PictureJobs) {
        std::string path = (files / job.file).string();
        if (!SaveCanvas(job.make(), path)) problems.push_back("cannot write " + path);
    }
    for (const SoundJob& job : SoundJobs) {
        std::string path = (files / job.file).string();
        if (!SaveWave(job.make(), path)) problems.push_back("cannot write " + path);
    }
    for (const std::string& problem : CopyFonts(argv[2], (files / "Common").string())) {
        problems.push_back(problem);
    }
    for (const std::string& problem : problems) std::fprintf(stderr, "make-assets: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}
