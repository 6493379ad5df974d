// The message lines: short notices at the bottom left of every screen, each shown for 180 cycles.
// Any layer may add one; the frame cycle draws them and lets them go.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace fw {

struct ment {
    int32_t tick = 0;
    std::string txt;
    int32_t c = 0;
};

struct MessageLines {
    std::list<ment> MessageList;  // oldest first
};
extern MessageLines Messages;

// c is a number of the poster's own, kept with the line as ment::c; the framework never reads it
// (its own messages pass 1).
void AddMessage(const std::string& text, int c);

}  // namespace fw
