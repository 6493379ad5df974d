// Waiting in the browser: the page lives only while the program gives the browser its turn, and
// this is where.
#include <emscripten.h>

#include "platform/system/system.h"

namespace fw {

void WaitRealMillis(int ms) {
    emscripten_sleep(static_cast<unsigned>(ms));
}

}  // namespace fw
