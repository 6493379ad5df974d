#include "config/settings.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "config/controls.h"
#include "core/locked_save.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/text.h"
#include "platform/audio.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace fw {

namespace {

// The number entries: the key the reader knows, the entry, and how the writer starts the line.
struct NumberKey {
    const char* key;
    SettingIndex index;
    const char* written;
};
enum NumberKeyRange { FirstGraphicsNumber = 0, FirstAudioNumber = 2, NumberKeyCount = 5 };
constexpr std::array<NumberKey, NumberKeyCount> NumberKeys{{
    {"WIDTH", ScreenWidth, "Width="},
    {"HEIGHT", ScreenHeight, "Height="},
    {"MASTER", MasterVolume, "Master = "},
    {"SOUND", SoundVolume, "Sound = "},
    {"MUSIC", MusicVolume, "Music = "},
}};

constexpr std::array<std::pair<int, int32_t>, 8> DefaultBindings{{
    {ControlUp, KeyUpArrow},
    {ControlLeft, KeyLeftArrow},
    {ControlRight, KeyRightArrow},
    {ControlDownDir, KeyDownArrow},
    {ControlButton1, 'Z'},
    {ControlButton2, 'X'},
    {ControlButton3, 'C'},
    {ControlButton4, 'V'},
}};

constexpr std::array<const char*, 3> GfxEngineNames{"OpenGL", "DX9", "DX7"};
// The file holds slots 0-99; slot 100 exists in the table but is never read or written.
constexpr int StoredSlots = 100;
// The entries the file holds; the others are the running program's alone.
constexpr std::array<SettingIndex, 9> StoredSettings{Fullscreen,   GfxEngine,   ScreenWidth, ScreenHeight, SlowSystem,
                                                    MasterVolume, SoundVolume, MusicVolume, AudioBackend};
const std::string SettingsFile = "../Setup.ini";

// Both tables as a read of the file fills them: the running program's own, or a look at what
// another copy saved, which leaves no log line.
struct SettingsRead {
    std::array<int32_t, 100>& settings;
    std::array<int32_t, 101>& bindings;
    bool logged = true;
    bool backendChosen = false;
    void Log(const std::string& line) const {
        if (logged) LogLine(line);
    }
};

// The absolute value, without the overflow of the most negative number.
int32_t Magnitude(int32_t value) {
    if (value == std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::max();
    return value < 0 ? -value : value;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return UpperCase(text).starts_with(prefix);
}

// Empty when the position names no listed back-end (an empty list included).
std::string ChosenBackendName(int32_t position) {
    if (position < 0 || static_cast<size_t>(position) >= Config.AudioBackendNames.size()) return "";
    return Config.AudioBackendNames[static_cast<size_t>(position)];
}

void ReadSettingLine(const std::string& line, SettingsRead& read) {
    const std::string key = UpperCase(Trim(GetField(line, "=", 1)));
    const std::string value = Trim(GetField(line, "=", 2));
    if (key == "AUDIODRIVER") {
        read.backendChosen = true;
        for (size_t i = 0; i < Config.AudioBackendNames.size(); ++i) {
            if (Config.AudioBackendNames[i] == value) read.settings[AudioBackend] = static_cast<int32_t>(i);
        }
        return;
    }
    if (key == "FULLSCREEN") {
        const std::string upper = UpperCase(value);
        if (upper != "TRUE" && upper != "ON") return;
        read.settings[Fullscreen] = 1;
        read.Log("\tSetting to Fullscreen");
        return;
    }
    if (key == "GFX ENGINE" || key == "GFXENGINE") {
        const std::string upper = UpperCase(value);
        if (upper == "DX9") {
            read.settings[GfxEngine] = 1;
            read.Log("\tDirectX 9 Mode");
        } else if (upper == "DX7") {
            read.settings[GfxEngine] = 2;
            read.Log("\tDirectX 7 Mode");
        }
        return;
    }
    for (const NumberKey& number : NumberKeys) {
        if (key != number.key) continue;
        read.settings[number.index] = Magnitude(ReadInt(value));
        return;
    }
    if (key == "ESS") {
        read.settings[SlowSystem] = 1;
        read.Log("\tAssuming Emergency Slow System values.");
        return;
    }
    if (key == "KEY") {
        const int32_t slot = Magnitude(ReadInt(GetField(value, ",", 1)));
        const int32_t code = Magnitude(ReadInt(GetField(value, ",", 2)));
        if (slot < StoredSlots) read.bindings[static_cast<size_t>(slot)] = code;
    }
}

// Without a choice in the file: a DirectSound back-end wins (the last one listed), otherwise the
// first OpenAL or software-mixer one.
void ChooseAudioBackend(std::array<int32_t, 100>& settings) {
    bool chosen = false;
    for (size_t i = 0; i < Config.AudioBackendNames.size(); ++i) {
        const std::string& name = Config.AudioBackendNames[i];
        const bool candidate = StartsWith(name, "OPENAL") || StartsWith(name, "FREE");
        if ((candidate && !chosen) || StartsWith(name, "DIRECT")) {
            settings[AudioBackend] = static_cast<int32_t>(i);
            chosen = true;
        }
    }
}

// False when there is no file to read; path relative to the current folder.
bool ReadSetupFile(const std::string& path, SettingsRead& read) {
    if (FileTypeOf(path) != 1) return false;
    const TextFile file = OpenRead(path);
    if (!file) return false;
    read.Log("\tReading Setup File");
    while (!Eof(file)) ReadSettingLine(ReadLine(file), read);
    Close(file);
    if (!read.backendChosen) ChooseAudioBackend(read.settings);
    return true;
}

void NoteAsFiled() {
    Config.SettingsAsFiled = Settings;
    Config.BindingsAsFiled = Bindings;
}

// A copy that could not save leaves the entries it changed beside the file, one a line, as
// "Setting=<entry>,<value>" and "Key=<slot>,<code>".
const std::string WaitingName = "Setup.ini.waiting-";

bool WaitingFileName(const std::string& name) { return name.find(".tmp-") == std::string::npos; }

// Each waiting entry in folder onto tables, where keep says this run's own value stands.
void TakeInWaitingChanges(const std::string& folder, SettingsTables& tables, const std::function<bool(bool, int)>& keep) {
    Config.WaitingFilesRead.clear();
    for (const std::string& name : FilesBeginningWith(folder + WaitingName)) {
        if (!WaitingFileName(name)) continue;
        const std::string version = FileVersion(name);
        const TextFile file = OpenRead(name);
        if (!file) continue;
        while (!Eof(file)) {
            const std::string line = ReadLine(file);
            const std::string key = UpperCase(Trim(GetField(line, "=", 1)));
            const std::string value = GetField(line, "=", 2);
            const int32_t at = ReadInt(GetField(value, ",", 1));
            const int32_t number = ReadInt(GetField(value, ",", 2));
            const bool stored = std::find(StoredSettings.begin(), StoredSettings.end(), at) != StoredSettings.end();
            if (key == "SETTING" && stored && !keep(true, at)) tables.Settings[static_cast<size_t>(at)] = number;
            if (key == "KEY" && at >= 0 && at < StoredSlots && !keep(false, at)) tables.Bindings[static_cast<size_t>(at)] = number;
        }
        Close(file);
        Config.WaitingFilesRead.push_back({name, version});
    }
}

bool ChangedThisRun(bool setting, int at) {
    const auto i = static_cast<size_t>(at);
    return setting ? Settings[i] != Config.SettingsAsFiled[i] : Bindings[i] != Config.BindingsAsFiled[i];
}

std::string OwnWaitingName() {
    const std::string base = "../" + WaitingName + std::to_string(ProcessId());
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (FileTypeOf(name) == 0) return name;
    }
}

void LeaveChangesWaiting() {
    std::vector<std::string> lines;
    for (SettingIndex entry : StoredSettings) {
        if (ChangedThisRun(true, entry)) lines.push_back("Setting=" + std::to_string(entry) + "," + std::to_string(Settings[entry]));
    }
    for (int slot = 0; slot < StoredSlots; ++slot) {
        if (ChangedThisRun(false, slot)) lines.push_back("Key=" + std::to_string(slot) + "," + std::to_string(Bindings[slot]));
    }
    if (lines.empty()) return;
    if (Config.WaitingFile.empty()) Config.WaitingFile = OwnWaitingName();
    if (!SaveTextFileSafely(Config.WaitingFile, lines)) {
        LogLine("\t" + Config.WaitingFile.substr(3) + " could not be written: " + FileErrorText());
        return;
    }
    LogLine("\tThe settings changed wait in " + Config.WaitingFile.substr(3));
}

void RemoveWaitingChangesTakenIn() {
    for (const auto& [name, version] : Config.WaitingFilesRead) {
        if (FileVersion(name) == version) RemoveFile(name);
    }
    Config.WaitingFilesRead.clear();
}

// What a save writes: each stored entry as this run holds it where this run changed it since it
// last read or wrote the file, and as the file holds it now where another copy may have.
SettingsTables MergedWithFile() {
    SettingsTables merged = Config;
    std::array<int32_t, 100> filedSettings{};
    std::array<int32_t, 101> filedBindings{};
    CreateDefaultTables(filedSettings, filedBindings);
    SettingsRead read{filedSettings, filedBindings, false};
    // Gone or unreadable, the file has nothing of another copy's to keep.
    if (!ReadSetupFile(SettingsFile, read)) {
        TakeInWaitingChanges("../", merged, ChangedThisRun);
        return merged;
    }
    for (SettingIndex entry : StoredSettings) {
        if (Settings[entry] == Config.SettingsAsFiled[entry]) merged.Settings[entry] = filedSettings[entry];
    }
    for (int slot = 0; slot < StoredSlots; ++slot) {
        if (Bindings[slot] == Config.BindingsAsFiled[slot]) merged.Bindings[slot] = filedBindings[slot];
    }
    TakeInWaitingChanges("../", merged, ChangedThisRun);
    return merged;
}

void SelectChosenBackend() {
    LogLine("Setting Audio Driver");
    const std::string name = ChosenBackendName(Settings[AudioBackend]);
    const bool usable = !name.empty() && AudioBackendExists(name) &&
                        (!StartsWith(name, "OPENAL") || OpenALInstalled());
    if (usable) SelectAudioBackend(name);
    LogLine("Set Audio Driver");
    LogLine("");
}

std::vector<std::string> SettingsFileLines(const SettingsTables& tables) {
    const std::array<int32_t, 100>& settings = tables.Settings;
    const std::array<int32_t, 101>& bindings = tables.Bindings;
    std::vector<std::string> lines{"[Graphics]"};
    const int32_t fullscreen = settings[Fullscreen];
    if (fullscreen == 0 || fullscreen == 1) lines.push_back(fullscreen == 1 ? "Fullscreen = True" : "Fullscreen = False");
    const int32_t engine = settings[GfxEngine];
    if (engine >= 0 && engine < static_cast<int32_t>(GfxEngineNames.size())) {
        lines.push_back(std::string("GFX Engine = ") + GfxEngineNames[static_cast<size_t>(engine)]);
    }
    for (int i = FirstGraphicsNumber; i < FirstAudioNumber; ++i) {
        lines.push_back(NumberKeys[i].written + std::to_string(settings[NumberKeys[i].index]));
    }
    if (settings[SlowSystem] == 1) {
        lines.push_back("ESS=1 ; This is a slow system, and things must run a wee bit slower for it.  Awww..");
    }
    lines.push_back("");
    lines.push_back("[Audio]");
    for (int i = FirstAudioNumber; i < NumberKeyCount; ++i) {
        lines.push_back(NumberKeys[i].written + std::to_string(settings[NumberKeys[i].index]));
    }
    // With no back-end at the position, a bare "AudioDriver = " would block the automatic choice on
    // the next start, so the line is left out.
    const std::string backend = ChosenBackendName(settings[AudioBackend]);
    if (!backend.empty()) lines.push_back("AudioDriver = " + backend);
    for (const std::string& name : Config.AudioBackendNames) lines.push_back("; AudioDriver = " + name);
    lines.push_back("");
    lines.push_back("[Controls]");
    for (int slot = 0; slot < StoredSlots; ++slot) {
        if (bindings[slot] <= 0) continue;
        lines.push_back("Key=" + std::to_string(slot) + "," + std::to_string(bindings[slot]));
    }
    return lines;
}

}  // namespace

void CreateDefaultTables(std::array<int32_t, 100>& settings, std::array<int32_t, 101>& bindings) {
    settings = {};
    bindings = {};
    settings[ScreenWidth] = 800;
    settings[ScreenHeight] = 600;
    settings[MasterVolume] = 50;
    settings[SoundVolume] = 50;
    settings[MusicVolume] = 50;
    for (const auto& [slot, code] : DefaultBindings) bindings[static_cast<size_t>(slot)] = code;
}

void CreateSettingsTables() {
    CreateDefaultTables(Config.Settings, Config.Bindings);
    NoteAsFiled();
}

void LoadSettings() { LoadSettingsWithBackends(ListAudioBackends()); }

void LoadSettingsWithBackends(const std::vector<std::string>& backendNames) {
    Config.AudioBackendNames = backendNames;
    SettingsRead read{Config.Settings, Config.Bindings};
    if (!ReadSetupFile("Setup.ini", read)) ChooseAudioBackend(Settings);
    NoteAsFiled();
    // Another copy's changes that never reached the file: this run's own now, saved with them.
    TakeInWaitingChanges("", Config, [](bool, int) { return false; });
    SelectChosenBackend();
    LogLine("\tRequested Resolution : " + std::to_string(Settings[ScreenWidth]) + "x" +
            std::to_string(Settings[ScreenHeight]));
    LogLine("\tSetup Loaded");
    LogLine("");
}

bool SaveSettings(int waitMillis) {
    SettingsTables merged;
    const auto merge = [&merged] {
        merged = MergedWithFile();
        return MergeOutcome{};
    };
    const auto lines = [&merged] { return SettingsFileLines(merged); };
    switch (SaveUnderLock({"Setup.ini", SettingsFile, "Settings", waitMillis, merge, lines}, Config.SaveFailureShown)) {
        case SaveOutcome::Saved:
            NoteAsFiled();
            RemoveWaitingChangesTakenIn();
            return true;
        case SaveOutcome::Waiting: LeaveChangesWaiting(); return false;
        case SaveOutcome::Failed: return false;
    }
    return false;
}

bool SettingsWaiting() { return !Config.WaitingFile.empty() && FileTypeOf(Config.WaitingFile) == 1; }

}  // namespace fw
