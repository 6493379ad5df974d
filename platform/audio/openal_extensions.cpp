// OpenAL Soft's extensions on the desktop: every device by name, disconnection, stereo angles.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <numbers>

#include "platform/audio/internal.h"

namespace fw {

const char* OpenALDeviceList() {
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    return alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
}

bool OpenALDeviceConnected(void* device) {
    auto* al = static_cast<ALCdevice*>(device);
    if (alcIsExtensionPresent(al, "ALC_EXT_disconnect") != ALC_TRUE) return true;
    ALCint connected = 1;
    alcGetIntegerv(al, ALC_CONNECTED, 1, &connected);
    return connected != 0;
}

// Stereo sounds pan by their angles where the extension turns them.
void OpenALTurnStereo(unsigned source, float pan) {
    if (!alIsExtensionPresent("AL_EXT_STEREO_ANGLES")) return;
    const float side = -pan * std::numbers::pi_v<float> / 2;
    const float front = std::numbers::pi_v<float> / 6 * (1 - std::fabs(pan));
    const ALfloat angles[2] = {front + side * std::fabs(pan), -front + side * std::fabs(pan)};
    alSourcefv(source, AL_STEREO_ANGLES, angles);
}

}  // namespace fw
