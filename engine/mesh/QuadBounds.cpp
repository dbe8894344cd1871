// Bounds of four-vertex meshes, four meshes side by side: every lane takes exactly the steps of the scalar
// bounds (Mesh8Bounds.cpp) in the same order, so the bits agree. Written with the compiler's vector types:
// the same steps (QuadBoundsKernel.h) serve the plain x86-64 path and the AVX2 one. Neither target has fused
// multiply-add, so no product and sum can be contracted into one rounding.
#include "engine/mesh/QuadBounds.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#define QX_QUAD_INLINE inline __attribute__((always_inline))

namespace qx::quadbounds {

namespace {

static_assert(sizeof(QX_VECTOR3) == 3 * sizeof(float));
// The stores write a mesh's bounds as rows of floats.
static_assert(sizeof(QuadBounds) == 10 * sizeof(float) && offsetof(QuadBounds, Radius) == 12 &&
              offsetof(QuadBounds, BoxMin) == 16 && offsetof(QuadBounds, BoxMax) == 28);

using Floats = float __attribute__((vector_size(16)));
using Words = int32_t __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(32)));
using Longs = int64_t __attribute__((vector_size(32)));
using DoublePair = double __attribute__((vector_size(16)));

constexpr int kLanes = 4;

// Conversions as macros: a function taking or giving a 32-byte vector would have an ABI that differs
// between the two targets.
#define QX_NARROW(v) __builtin_convertvector((v), Floats)

namespace plain {
#define QX_WIDEN(v) __builtin_convertvector((v), Doubles)
#include "engine/mesh/QuadBoundsKernel.h"
#undef QX_WIDEN
} // namespace plain

// The AVX2 path: every step compiled for AVX2. GCC 12 widens through __builtin_convertvector in four
// instructions where AVX has one, so that path names it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace wide {
#define QX_WIDEN(v) Doubles(_mm256_cvtps_pd(__m128(v)))
#include "engine/mesh/QuadBoundsKernel.h"
#undef QX_WIDEN

void boundQuadsWide(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    boundAll(at, stride, count, out);
}
} // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

} // namespace

void boundQuadsPlain(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    plain::boundAll(at, stride, count, out);
}

void boundQuads(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        wide::boundQuadsWide(at, stride, count, out);
    } else {
        boundQuadsPlain(at, stride, count, out);
    }
}

} // namespace qx::quadbounds

#undef QX_QUAD_INLINE
#undef QX_NARROW
