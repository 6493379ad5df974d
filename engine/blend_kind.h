// The screens' own blend numbering, as their drawing steps are written: kind 0 solid, 1 alpha,
// 2 shade, 3 light; any other kind leaves the blend as it is. Not installed: a game names its
// blend by BlendMode (SetBlend).
#pragma once

namespace fw {

void SetBlendKind(int kind);

}  // namespace fw
