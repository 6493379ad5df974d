#include "core/game_values.h"

namespace fw {

GameValues Game;

}  // namespace fw
