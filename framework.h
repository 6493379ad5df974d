// The framework's whole public interface, the one header a game includes:
//
//     #include <fribbleworks/framework.h>
//
// A game hands over who it is (SetGameIdentity), then RunProgram runs it: start-up, the game's
// title-screen frame again and again, the exit screen. Every screen is a loop of frames, each
// begun with BeginFrame(1), which clears the picture and the sprite counts, and ResetDrawState(),
// which puts back the colour, alpha, blend, scale and rotation the last frame left as they were;
// each ended with FinishFrame, which runs the hot keys and overlays, paces, presents and samples
// the input the next frame reads. A game goes in with BeginGame and out with EndGame.
//
// Positions are logical units (Display.LogicalWidth x LogicalHeight); each drawing call says in
// its header which point it places: DrawImageAt an image by its handle, its centre; DrawBudgetedImage
// and DrawGlowImage by its top-left corner. Colour channels are 0-255 and alpha 0-1 in every call;
// a blend is a BlendMode.
//
// The layers, each using only the ones listed before it: platform/ (drawing, input, audio,
// time and files); core/ (log, message lines, identity, shared values, the settings tables, text
// utilities, the icon strip's frames); config/, sound/, scores/, siblings (the settings file and
// controls, sound effects and music, hiscore records); online/; engine/ (the screens).
#pragma once

#include "platform/audio.h"
#include "platform/keys.h"
#include "platform/platform.h"

#include "core/game_identity.h"
#include "core/game_values.h"
#include "core/icons.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/text.h"

#include "config/controls.h"
#include "config/settings.h"
#include "scores/datetime.h"
#include "scores/outbox.h"
#include "scores/records.h"
#include "online/online.h"
#include "sound/effects.h"
#include "sound/music.h"

#include "engine/assets.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/exit_path.h"
#include "engine/exit_screen.h"
#include "engine/frame.h"
#include "engine/game_flow.h"
#include "engine/hiscore_panel.h"
#include "engine/name_entry.h"
#include "engine/online_panel.h"
#include "engine/options.h"
#include "engine/pause.h"
#include "engine/screenshot.h"
#include "engine/selftest.h"
#include "engine/settings_menu.h"
#include "engine/startup.h"
