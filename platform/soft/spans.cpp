// The software renderer's per-pixel loops for two instruction sets, and the one place that picks
// between them: AVX2 where the processor has it, SSE2 otherwise or while a test forces it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "platform/soft/soft.h"
#include "platform/soft/switches.h"

namespace fw {
namespace {

namespace sse2 {
#include "platform/soft/loops.inc"
}  // namespace sse2

#if defined(__x86_64__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "platform/soft/loops.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

struct KernelChoice {
    bool forceSse2 = false;
};
KernelChoice Choice;

#if defined(__x86_64__)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

const SpanKernels& Kernels() {
#if defined(__x86_64__)
    if (!Choice.forceSse2 && HasAvx2()) return avx2::Table;
#endif
    return sse2::Table;
}

void ForceSse2Loops(bool on) {
    Choice.forceSse2 = on;
}

int BlendSlot(int blend) {
    switch (blend) {
        case SolidBlend: return 0;
        case LightBlend: return 2;
        case ShadeBlend: return 3;
        default: return 1;
    }
}

}  // namespace fw
