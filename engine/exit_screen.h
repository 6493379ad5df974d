// The single way out: saves, thanks the player, waits for a last input, ends the program.
#pragma once

namespace fw {

[[noreturn]] void ExitScreen();

}  // namespace fw
