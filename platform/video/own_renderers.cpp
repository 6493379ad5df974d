// The desktop's renderers: the layer's own software renderer and OpenGL path, SDL's for the rest.
#include "platform/rig/switches.h"
#include "platform/video/video.h"

namespace fw {

const Renderer& RendererNamed(const std::string& name) {
    if (name == "software") return SoftRenderer;
    if (name == "opengl" && !ScriptedVideo.stockRenderer) return GlRenderer;
    return SdlRenderer;
}

}  // namespace fw
