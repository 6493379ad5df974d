// The browser's renderers: the layer's own OpenGL path is written for desktop OpenGL 3.3, which a
// browser does not have, so it is not built here; the software renderer and SDL's remain.
#include "platform/video/video.h"

namespace fw {

const Renderer& RendererNamed(const std::string& name) {
    return name == "software" ? SoftRenderer : SdlRenderer;
}

}  // namespace fw
