// What tests of the framework's top layer share: every part's state reset in one call, and a game
// tree laid out as start-up leaves it.
#pragma once

#include <filesystem>

namespace fw {

// Every framework part's state back to where a run starts, in one call: the default settings and
// bindings, the hiscore key built, nothing loaded, no game folder known to the way out. The
// identity the tests' main handed over stays.
void ResetFramework();

// Lays out <root>/Files/NNN/ (the game folder of the identity handed over), opens the start-up log
// in Files/ and makes the game folder current, as start-up leaves things before display setup.
void EnterGameTree(const std::filesystem::path& root);

}  // namespace fw
