// The crash-safety soak, run by hand (`make soak`), not by the suite: a child process saves
// "Setup.ini" and "nuscores.dat" over and over, alternating two whole versions of each, and is
// killed with SIGKILL at a random moment, until each save has been cut short the given number of
// times (1000 by default). After every kill both files must be one whole version, and the hiscore
// file must load all its records. Shared words tell which save the child was in when it died, and
// when it has saved once, so that every kill falls at a random moment of its steady saving.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "config/settings.h"
#include "core/game_identity.h"
#include "scores/records.h"
#include "tests/support/test_identity.h"

using namespace fw;

namespace fs = std::filesystem;

namespace {

enum Phase { Between = 0, SavingSettings = 1, SavingScores = 2 };
struct Shared {
    volatile int phase;
    volatile int writing;  // the version being saved
    volatile int rounds;
};
constexpr int Records = 40;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void SetVersion(int v) {
    CreateSettingsTables();
    Settings[ScreenWidth] = v ? 1024 : 800;
    Settings[ScreenHeight] = v ? 768 : 600;
    Settings[MasterVolume] = v ? 90 : 10;
    Hiscores.LocalScores.clear();
    Hiscores.FileState = HiscoreFileState::Read;
    for (int i = 0; i < Records; ++i) {
        auto r = std::make_shared<Scores>();
        r->Score = 1000 * v + i;
        r->Timestamp = 64700258707 + i;
        r->Name = (v ? "New" : "Old") + std::to_string(i);
        Hiscores.LocalScores.push_back(r);
    }
}

// Starts with the version not on disk, so that every save changes the file.
[[noreturn]] void SaveForEver(Shared* shared, int first) {
    for (int i = first;; ++i) {
        SetVersion(i % 2);
        shared->writing = i % 2;
        shared->phase = SavingSettings;
        SaveSettings();
        shared->phase = SavingScores;
        SaveHiscores();
        shared->phase = Between;
        shared->rounds = shared->rounds + 1;
    }
}

// The version (0 or 1) both copies of a file match, or -1 when it is torn.
int VersionOf(const std::string& bytes, const std::string (&versions)[2]) {
    if (bytes == versions[0]) return 0;
    if (bytes == versions[1]) return 1;
    return -1;
}

bool LoadsWhole() {
    LoadHiscores();
    return Hiscores.LocalScores.size() == Records;
}

// Temporary files a killed save left beside its file; removed, and counted.
int RemoveLeftovers() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(".."))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) count += fs::remove(entry.path());
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) count += fs::remove(entry.path());
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 1000;
    SetGameIdentity(TestGameIdentity());
    BuildScrambleKey();
    char pattern[] = "/tmp/ttb-soak-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "Files" / "285");
    fs::current_path(root / "Files" / "285");

    std::string settings[2], scores[2];
    for (int v : {1, 0}) {
        SetVersion(v);
        if (!SaveSettings() || !SaveHiscores()) return 1;
        settings[v] = Bytes("../Setup.ini");
        scores[v] = Bytes("nuscores.dat");
    }
    // How long one round of both saves takes here: a kill falls anywhere within one round.
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        SetVersion(i % 2);
        SaveSettings();
        SaveHiscores();
    }
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before) / 20;

    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 1;
    auto* shared = static_cast<Shared*>(memory);
    std::mt19937 random(20121209);
    std::uniform_int_distribution<int64_t> delay(0, cycle.count());
    int kills[3] = {0, 0, 0};
    // Of the kills during a save: how many left the new version in place.
    int newInPlace[3] = {0, 0, 0};
    int torn = 0;
    int leftovers = 0;
    int scoresVersion = VersionOf(Bytes("nuscores.dat"), scores);
    while (kills[SavingSettings] < wanted || kills[SavingScores] < wanted) {
        shared->phase = Between;
        shared->rounds = 0;
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) SaveForEver(shared, 1 - scoresVersion);
        while (shared->rounds == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const int at = shared->phase;
        const int nowSettings = VersionOf(Bytes("../Setup.ini"), settings);
        const int nowScores = VersionOf(Bytes("nuscores.dat"), scores);
        if (nowSettings < 0 || nowScores < 0 || !LoadsWhole()) ++torn;
        kills[at] += 1;
        if ((at == SavingSettings ? nowSettings : nowScores) == shared->writing) newInPlace[at] += 1;
        scoresVersion = nowScores;
        leftovers += RemoveLeftovers();
    }
    std::printf("one round of both saves: %lld us\n", static_cast<long long>(cycle.count()));
    for (int save : {SavingSettings, SavingScores}) {
        std::printf("kills during the %s save: %d (old version kept %d, new version in place %d)\n",
                    save == SavingSettings ? "Setup.ini" : "nuscores.dat", kills[save], kills[save] - newInPlace[save],
                    newInPlace[save]);
    }
    std::printf("kills between saves:                %d\n", kills[Between]);
    std::printf("torn or unloadable files after a kill: %d\n", torn);
    std::printf("temporary files left by killed saves (removed): %d\n", leftovers);
    fs::current_path("/");
    fs::remove_all(root);
    return torn == 0 ? 0 : 1;
}
