// Bounds of four-vertex meshes, several meshes side by side: every lane takes exactly the steps of the scalar
// bounds (Mesh8Bounds.cpp) in the same order, so the bits agree. Four at a time written with the compiler's
// vector types: the same steps (QuadBoundsKernel.h) serve the plain x86-64 path and the AVX2 one, neither of
// which has fused multiply-add. Eight at a time with AVX-512 (QuadBounds512.h), whose target has it: there
// contraction is turned off, so that no product and sum round once where the scalar bounds round twice.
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
// The eight-wide path reads the targets' scales as floats 2, 6, 10, ... of the targets in a row.
static_assert(sizeof(QuadTarget) == 4 * sizeof(float) && offsetof(QuadTarget, Scale) == 2 * sizeof(float));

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

// The AVX-512 path, eight meshes side by side. Its target brings fused multiply-add, which must stay unused:
// a product and sum fused round once where the scalar bounds round twice.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512dq"))), apply_to = function)
#pragma float_control(push)
#pragma clang fp contract(off)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq")
#pragma GCC optimize("fp-contract=off")
// GCC 12's AVX-512 headers start results from a self-initialised vector it then reports as maybe unset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace eight {
#include "engine/mesh/QuadBounds512.h"

void boundQuadsEight(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    boundAllEight(at, stride, count, out);
}
} // namespace eight
#if defined(__clang__)
#pragma float_control(pop)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

bool hasAvx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq");
}

} // namespace

void boundQuadsPlain(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    plain::boundAll(at, stride, count, out);
}

bool boundQuadsAvx2(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    if (__builtin_cpu_supports("avx2") == 0) return false;
    wide::boundQuadsWide(at, stride, count, out);
    return true;
}

bool boundQuadsAvx512(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    if (!hasAvx512()) return false;
    eight::boundQuadsEight(at, stride, count, out);
    return true;
}

void boundQuads(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    static const int widest = hasAvx512() ? 2 : __builtin_cpu_supports("avx2") != 0 ? 1 : 0;
    if (widest == 2) {
        eight::boundQuadsEight(at, stride, count, out);
    } else if (widest == 1) {
        wide::boundQuadsWide(at, stride, count, out);
    } else {
        boundQuadsPlain(at, stride, count, out);
    }
}

} // namespace qx::quadbounds

#undef QX_QUAD_INLINE
#undef QX_NARROW
