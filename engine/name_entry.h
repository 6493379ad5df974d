// After a game the player confirms or edits the name of the new record.
#pragma once

namespace fw {

// A quit signal ends the entry with the name as typed; the program ends after the game's record
// is added (AddScore saves it).
void EnterName();

}  // namespace fw
