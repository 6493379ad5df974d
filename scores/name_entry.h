// After a game the player confirms or edits the name of the new record.
#pragma once

void EnterName();
