// What the desktop host asks of the layer: nothing beyond the layer's own ways.
#include <string>

#include "platform/input/input.h"
#include "platform/system/system.h"

namespace fw {

int StandInFor(int key, bool) {
    return key;
}

std::string StandInName(int) {
    return "";
}

bool DisplayAlwaysThere() {
    return false;
}

bool SoftwareRendererOnly() {
    return false;
}

void PictureSaved(const std::string&) {}

}  // namespace fw
