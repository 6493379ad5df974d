// OpenAL in the browser: one output, Web Audio, always there, and no stereo angles.
#include <AL/alc.h>

#include "platform/audio/internal.h"

namespace fw {

const char* OpenALDeviceList() {
    return alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
}

bool OpenALDeviceConnected(void*) {
    return true;
}

void OpenALTurnStereo(unsigned, float) {}

}  // namespace fw
