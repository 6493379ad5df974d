/*
 * Resets every framework part's global state and lays out the folders start-up would leave, for
 * tests of the top layer. ResetFramework gives each part a default-constructed value and rebuilds
 * what a default alone does not give: the settings tables and the scramble key. EnterGameTree
 * creates the folders and changes the current folder twice, so the log opens in Files/ and later
 * relative paths resolve in the game folder.
 */
#include "tests/support/framework.h"

#include "config/controls.h"
#include "config/settings.h"
#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/log.h"
#include "core/messages.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "engine/frame.h"
#include "engine/game_flow.h"
#include "engine/hiscore_panel.h"
#include "engine/online_panel.h"
#include "engine/options.h"
#include "engine/pause.h"
#include "engine/selftest.h"
#include "engine/settings_menu.h"
#include "engine/startup.h"
#include "online/online.h"
#include "scores/outbox.h"
#include "scores/records.h"
#include "sound/effects.h"

namespace fw {

void ResetFramework() {
    Frame = {};
    Messages = {};
    GameFlow = {};
    Draw = {};
    Display = {};
    Config = {};
    // The tables are built again right after Config is cleared, so the cleared settings start from
    // them.
    CreateSettingsTables();
    Joysticks = {};
    Panel = {};
    Assets = {};
    Sfx = {};
    SelfTest = {};
    Pause = {};
    Hiscores = {};
    BuildScrambleKey();
    HiscorePanel = {};
    // Online is stopped before its state is cleared, so this call still sees whatever the previous
    // test started.
    StopOnline();
    Online = {};
    Outbox = {};
    OnlinePanel = {};
    Game = {};
    Startup = {};
    ExitPath = {};
    RefuseWrites("");
    Options = {};
    ScoreServerOption.clear();
}

void EnterGameTree(const std::filesystem::path& root) {
    const std::filesystem::path files = root / "Files";
    std::filesystem::create_directories(files / GameFolder());
    // OpenLog works relative to the current folder, so Files/ must be current when it runs; the
    // game folder becomes current only afterwards.
    std::filesystem::current_path(files);
    OpenLog();
    std::filesystem::current_path(files / GameFolder());
}

}  // namespace fw
