// Loading a large valid hiscore file: 100,000 games (or N) written once by the real save, then
// read back by the real loader R times in a scratch folder; the time of each load, and of a save
// that re-reads and merges it. The file stays under the loader's size limit.
//
//   hiscores [--games N] [--rounds R]
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game_identity.h"
#include "game/identity.h"
#include "platform/platform.h"
#include "scores/records.h"

using namespace fw;

namespace {

double MillisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Processor time, which a loaded machine disturbs less than the wall clock.
double CpuMillis() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
    int games = 100000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--games") == 0) games = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    SetGameIdentity(TippyToppyBlasty());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-hiscores-" + std::to_string(ProcessId()));
    std::filesystem::create_directories(folder);
    const std::string home = CurrentDir();
    ChangeDir(folder.string());
    BuildScrambleKey();
    for (int i = 0; i < games; ++i) {
        auto r = std::make_shared<Scores>();
        r->Score = i;
        r->Name = "Player" + std::to_string(i % 97);
        r->Timestamp = 64700000000 + i;
        Hiscores.LocalScores.push_back(r);
    }
    auto start = std::chrono::steady_clock::now();
    const bool saved = SaveHiscores();
    const double firstSave = MillisSince(start);
    std::printf("%d games, %.1f MB, first save %.0f ms%s\n", games, static_cast<double>(FileSize("nuscores.dat")) / 1e6,
                firstSave, saved ? "" : " (failed)");
    std::vector<double> loads;
    std::vector<double> cpu;
    for (int round = 0; round < rounds; ++round) {
        Hiscores = {};
        BuildScrambleKey();
        start = std::chrono::steady_clock::now();
        const double cpuStart = CpuMillis();
        LoadHiscores();
        loads.push_back(MillisSince(start));
        cpu.push_back(CpuMillis() - cpuStart);
        if (Hiscores.LocalScores.size() != static_cast<size_t>(games)) {
            std::printf("loaded %zu games of %d\n", Hiscores.LocalScores.size(), games);
            return 1;
        }
    }
    start = std::chrono::steady_clock::now();
    const double cpuStart = CpuMillis();
    SaveHiscores();
    const double resave = MillisSince(start);
    const double resaveCpu = CpuMillis() - cpuStart;
    std::sort(loads.begin(), loads.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("load: best %.0f ms, median %.0f ms, worst %.0f ms over %d rounds (processor: median %.0f ms)\n",
                loads.front(), loads[loads.size() / 2], loads.back(), rounds, cpu[cpu.size() / 2]);
    std::printf("save after a load (lock, re-read, merge, write): %.0f ms (processor: %.0f ms)\n", resave, resaveCpu);
    ChangeDir(home);
    std::filesystem::remove_all(folder);
    return 0;
}
