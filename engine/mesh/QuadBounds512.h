// The eight-wide steps of the AVX-512 path, without an include guard: QuadBounds.cpp includes this once, inside
// its AVX-512 target region (which also forbids contraction). Lane m is mesh m of a group of eight in every
// vector; every lane takes exactly the steps of the scalar bounds (Mesh8Bounds.cpp) in the same order, so the
// bits agree. Doubles in 512-bit vectors; singles in 256-bit ones, or two columns to a 512-bit one. The
// arithmetic is written out, not through the intrinsics, so that the region's contraction setting governs it
// in both compilers.

// Every loop here runs a fixed few times: unrolled, its vectors stay in registers at any optimisation level.
#define QX_UNROLLED _Pragma("GCC unroll 8")

// The 12 coordinates of eight meshes: x and y of a vertex share a vector (x in lanes 0-7, y in 8-15), z has
// its own.
struct Eight {
    __m512 xy[4];
    __m256 z[4];
};

// Indices of a two-source permute taking column j0 (lanes 0-7) and j1 (lanes 8-15) of eight rows of four:
// rows 0-3 are the first source's chunks, rows 4-7 the second's.
QX_QUAD_INLINE __m512i columnsOf(int j0, int j1)
{
    return _mm512_setr_epi32(j0, 4 + j0, 8 + j0, 12 + j0, 16 + j0, 20 + j0, 24 + j0, 28 + j0, j1, 4 + j1, 8 + j1,
        12 + j1, 16 + j1, 20 + j1, 24 + j1, 28 + j1);
}

QX_QUAD_INLINE __m512 columns(__m512 first, __m512 second, int j0, int j1)
{
    return _mm512_permutex2var_ps(first, columnsOf(j0, j1), second);
}

// Chunk p (floats 4p..4p+3) of four meshes in a row: mesh q's chunk is chunk 3q + p of the row, so a load at
// chunk p holds those of meshes 0 and 1 (its chunks 0 and 3), a load six chunks on those of meshes 2 and 3.
QX_QUAD_INLINE __m512 chunkOfFour(const float* row, int p)
{
    return _mm512_shuffle_f32x4(_mm512_loadu_ps(row + 4 * p), _mm512_loadu_ps(row + 4 * p + 24), 0xCC);
}

// Eight meshes' positions, 96 floats in a row (mesh m at float 12m), as columns.
QX_QUAD_INLINE void loadEight(const float* row, Eight& e)
{
    __m512 first[3], second[3];
    QX_UNROLLED
    for (int p = 0; p < 3; ++p) {
        first[p] = chunkOfFour(row, p);
        second[p] = chunkOfFour(row + 48, p);
    }
    // Chunk 0 holds x0 y0 z0 x1, chunk 1 y1 z1 x2 y2, chunk 2 z2 x3 y3 z3.
    e.xy[0] = columns(first[0], second[0], 0, 1);
    const __m512 z0x1 = columns(first[0], second[0], 2, 3);
    const __m512 z1y1 = columns(first[1], second[1], 1, 0);
    e.xy[2] = columns(first[1], second[1], 2, 3);
    e.xy[3] = columns(first[2], second[2], 1, 2);
    const __m512 z2z3 = columns(first[2], second[2], 0, 3);
    e.xy[1] = _mm512_shuffle_f32x4(z0x1, z1y1, 0xEE);
    e.z[0] = _mm512_castps512_ps256(z0x1);
    e.z[1] = _mm512_castps512_ps256(z1y1);
    e.z[2] = _mm512_castps512_ps256(z2z3);
    e.z[3] = _mm512_extractf32x8_ps(z2z3, 1);
}

// The scalar steps lo = v < lo ? v : lo and hi = hi < v ? v : hi, which are minps(v, lo) and maxps(v, hi).
QX_QUAD_INLINE void boxOf(const Eight& e, __m512& loXY, __m512& hiXY, __m256& loZ, __m256& hiZ)
{
    loXY = hiXY = e.xy[0];
    loZ = hiZ = e.z[0];
    QX_UNROLLED
    for (int v = 1; v < 4; ++v) {
        loXY = _mm512_min_ps(e.xy[v], loXY);
        hiXY = _mm512_max_ps(e.xy[v], hiXY);
        loZ = _mm256_min_ps(e.z[v], loZ);
        hiZ = _mm256_max_ps(e.z[v], hiZ);
    }
}

// One coordinate of the four vertices in double, summed from zero; the centroid is the sum times the exact 1 / 4.
QX_QUAD_INLINE __m256 centreOf(const __m512d (&v)[4])
{
    __m512d sum = _mm512_setzero_pd();
    QX_UNROLLED
    for (int i = 0; i < 4; ++i)
        sum = sum + v[i];
    return _mm512_cvtpd_ps(sum * 0.25);
}

// The farthest squared distance from the float centre, its root, and that rounded up to a float that holds it.
QX_QUAD_INLINE __m256 enclosingRadius(
    const __m512d (&x)[4], const __m512d (&y)[4], const __m512d (&z)[4], __m256 cx, __m256 cy, __m256 cz)
{
    const __m512d ox = _mm512_cvtps_pd(cx), oy = _mm512_cvtps_pd(cy), oz = _mm512_cvtps_pd(cz);
    __m512d farthest = _mm512_setzero_pd();
    QX_UNROLLED
    for (int i = 0; i < 4; ++i) {
        const __m512d dx = x[i] - ox, dy = y[i] - oy, dz = z[i] - oz;
        const __m512d d = dx * dx + dy * dy + dz * dz;
        farthest = _mm512_max_pd(d, farthest); // farthest < d ? d : farthest
    }
    const __m512d exact = _mm512_sqrt_pd(farthest);
    const __m256 radius = _mm512_cvtpd_ps(exact);
    // The next float up where the rounding fell short (never negative: the next bit pattern).
    const __mmask8 shortOf = _mm512_cmp_pd_mask(_mm512_cvtps_pd(radius), exact, _CMP_LT_OQ);
    const __m256i bits = _mm256_castps_si256(radius);
    return _mm256_castsi256_ps(_mm256_mask_add_epi32(bits, shortOf, bits, _mm256_set1_epi32(1)));
}

// Two 256-bit vectors as the halves of one.
QX_QUAD_INLINE __m512 halves(__m256 low, __m256 high)
{
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
}

// Rows of four from two vectors of two columns each: lane 4q + j is column j of mesh q (q from `first` on).
QX_QUAD_INLINE __m512 rowsOfFour(__m512 ab, __m512 cd, int first)
{
    const int q = first;
    const __m512i at = _mm512_setr_epi32(q, 8 + q, 16 + q, 24 + q, q + 1, 9 + q, 17 + q, 25 + q, q + 2, 10 + q,
        18 + q, 26 + q, q + 3, 11 + q, 19 + q, 27 + q);
    return _mm512_permutex2var_ps(ab, at, cd);
}

// Chunk `a` of `one` and of `other` side by side, then chunk a + 1 of each: two meshes' first eight floats.
QX_QUAD_INLINE __m512 twoRows(__m512 one, __m512 other, int a)
{
    const __m512i at = _mm512_setr_epi64(2 * a, 2 * a + 1, 8 + 2 * a, 9 + 2 * a, 2 * a + 2, 2 * a + 3, 10 + 2 * a,
        11 + 2 * a);
    return _mm512_castsi512_ps(_mm512_permutex2var_epi64(_mm512_castps_si512(one), at, _mm512_castps_si512(other)));
}

// The bounds of eight meshes; mesh m's positions at row + 12m, its target out[m].
QX_QUAD_INLINE void boundEight(const float* row, const QuadTarget* out)
{
    Eight e;
    loadEight(row, e);
    __m512 loXY, hiXY;
    __m256 loZ, hiZ;
    boxOf(e, loXY, hiXY, loZ, hiZ);
    __m512d x[4], y[4], z[4];
    QX_UNROLLED
    for (int v = 0; v < 4; ++v) {
        x[v] = _mm512_cvtps_pd(_mm512_castps512_ps256(e.xy[v]));
        y[v] = _mm512_cvtps_pd(_mm512_extractf32x8_ps(e.xy[v], 1));
        z[v] = _mm512_cvtps_pd(e.z[v]);
    }
    const __m256 cx = centreOf(x), cy = centreOf(y), cz = centreOf(z);
    const __m256 radius = enclosingRadius(x, y, z, cx, cy, cz);
    // Each target is a pointer and then the scale: floats 2, 6, 10, ... of the eight targets.
    const auto* targetFloats = reinterpret_cast<const float*>(out);
    const __m512 targets0 = _mm512_loadu_ps(targetFloats), targets1 = _mm512_loadu_ps(targetFloats + 16);
    const __m512i scaleAt = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 2, 6, 10, 14, 18, 22, 26, 30);
    const __m256 scale = _mm512_castps512_ps256(_mm512_permutex2var_ps(targets0, scaleAt, targets1));
    // Scale times radius is exact in double: one rounding, as the single bounds make.
    const __m256 scaled = _mm512_cvtpd_ps(_mm512_cvtps_pd(scale) * _mm512_cvtps_pd(radius));

    // Each mesh's 40 bytes go out as its first eight floats (centre, radius, box minimum, maximum's x) and the
    // four floats from its box minimum's z on, which end at its maximum's z.
    const __m512 centreXY = halves(cx, cy), czRadius = halves(cz, scaled);
    const __m512 loZhiX = halves(loZ, _mm512_castps512_ps256(hiXY));
    const __m512 hiYZ = _mm512_shuffle_f32x4(hiXY, _mm512_castps256_ps512(hiZ), 0x4E);
    float* to[8];
    QX_UNROLLED
    for (int m = 0; m < 8; ++m)
        to[m] = static_cast<float*>(out[m].Bounds);
    QX_UNROLLED
    for (int half = 0; half < 2; ++half) {
        const __m512 sphere = rowsOfFour(centreXY, czRadius, 4 * half);
        const __m512 box = rowsOfFour(loXY, loZhiX, 4 * half);
        const __m512 tail = rowsOfFour(loZhiX, hiYZ, 4 * half);
        float* const* at = to + 4 * half;
        const __m512 front01 = twoRows(sphere, box, 0), front23 = twoRows(sphere, box, 2);
        _mm256_storeu_ps(at[0], _mm512_castps512_ps256(front01));
        _mm256_storeu_ps(at[1], _mm512_extractf32x8_ps(front01, 1));
        _mm256_storeu_ps(at[2], _mm512_castps512_ps256(front23));
        _mm256_storeu_ps(at[3], _mm512_extractf32x8_ps(front23, 1));
        _mm_storeu_ps(at[0] + 6, _mm512_castps512_ps128(tail));
        _mm_storeu_ps(at[1] + 6, _mm512_extractf32x4_ps(tail, 1));
        _mm_storeu_ps(at[2] + 6, _mm512_extractf32x4_ps(tail, 2));
        _mm_storeu_ps(at[3] + 6, _mm512_extractf32x4_ps(tail, 3));
    }
}

QX_QUAD_INLINE void boundAllEight(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    const size_t meshBytes = stride * sizeof(QX_VECTOR3);
    constexpr size_t kQuadBytes = 4 * sizeof(QX_VECTOR3);
    alignas(64) float row[8 * 12];
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const unsigned char* first = bytes + k * meshBytes;
        if (meshBytes == kQuadBytes) {
            boundEight(reinterpret_cast<const float*>(first), out + k);
            continue;
        }
        for (size_t m = 0; m < 8; ++m)
            std::memcpy(row + 12 * m, first + m * meshBytes, kQuadBytes);
        boundEight(row, out + k);
    }
    if (k == count) return;
    // A last group of fewer than eight: zeros in the spare lanes, whose bounds go to a scratch row.
    const size_t here = count - k;
    std::memset(row, 0, sizeof row);
    for (size_t m = 0; m < here; ++m)
        std::memcpy(row + 12 * m, bytes + (k + m) * meshBytes, kQuadBytes);
    QuadBounds spare;
    QuadTarget targets[8];
    for (size_t m = 0; m < 8; ++m)
        targets[m] = m < here ? out[k + m] : QuadTarget{&spare, 0.0f};
    boundEight(row, targets);
}

#undef QX_UNROLLED
