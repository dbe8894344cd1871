// The side-by-side bounds' steps, without an include guard: QuadBounds.cpp includes this once for each
// processor path, inside that path's namespace and with its own QX_WIDEN (four floats to four doubles), so
// that each path's compiler target reaches every step. Every lane takes exactly the steps of the scalar bounds
// (Mesh8Bounds.cpp) in the same order, so the bits agree.

// Rows a..d become columns: a takes element 0 of every row, b element 1, and so on.
QX_QUAD_INLINE void transpose(Floats& a, Floats& b, Floats& c, Floats& d)
{
    const Floats t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Floats t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Floats t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Floats t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// The 12 coordinates of four meshes, one vector per coordinate of a vertex: lane m is mesh m.
struct Columns {
    Floats x[4], y[4], z[4];
};

QX_QUAD_INLINE void loadColumns(const unsigned char* const (&mesh)[kLanes], Columns& c)
{
    // Each mesh's coordinates x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3, read as three rows of four.
    Floats part[3][kLanes];
    for (int p = 0; p < 3; ++p) {
        for (int m = 0; m < kLanes; ++m)
            std::memcpy(&part[p][m], mesh[m] + p * sizeof(Floats), sizeof(Floats));
        transpose(part[p][0], part[p][1], part[p][2], part[p][3]);
    }
    for (int v = 0; v < 4; ++v) {
        const int at = 3 * v;
        c.x[v] = part[at / 4][at % 4];
        c.y[v] = part[(at + 1) / 4][(at + 1) % 4];
        c.z[v] = part[(at + 2) / 4][(at + 2) % 4];
    }
}

// Least and greatest in float, then the centroid: the sum in double from zero, times the exact 1 / 4.
QX_QUAD_INLINE void boundColumn(const Floats (&v)[4], Floats& lo, Floats& hi, Floats& centre)
{
    lo = hi = v[0];
    Doubles sum = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        sum += QX_WIDEN(v[i]);
        lo = v[i] < lo ? v[i] : lo;
        hi = hi < v[i] ? v[i] : hi;
    }
    centre = QX_NARROW(sum * 0.25);
}

QX_QUAD_INLINE void squareRoot(const Doubles& v, Doubles& root)
{
    const DoublePair low = {v[0], v[1]}, high = {v[2], v[3]};
    const DoublePair a = DoublePair(_mm_sqrt_pd(__m128d(low))), b = DoublePair(_mm_sqrt_pd(__m128d(high)));
    root = Doubles{a[0], a[1], b[0], b[1]};
}

// The farthest squared distance from the float centre, its root, and that rounded up to a float that holds it.
QX_QUAD_INLINE Floats enclosingRadius(const Columns& c, Floats cx, Floats cy, Floats cz)
{
    const Doubles x = QX_WIDEN(cx), y = QX_WIDEN(cy), z = QX_WIDEN(cz);
    Doubles farthest = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const Doubles dx = QX_WIDEN(c.x[i]) - x, dy = QX_WIDEN(c.y[i]) - y, dz = QX_WIDEN(c.z[i]) - z;
        const Doubles d = dx * dx + dy * dy + dz * dz;
        farthest = farthest < d ? d : farthest;
    }
    Doubles exact;
    squareRoot(farthest, exact);
    const Floats radius = QX_NARROW(exact);
    // The next float up where the rounding fell short (never negative: the next bit pattern).
    const Longs shortOf = QX_WIDEN(radius) < exact;
    return Floats(Words(radius) - __builtin_convertvector(shortOf, Words));
}

// The bounds of four meshes as ten vectors (lane m is mesh m) go out as rows: each mesh's centre and radius
// in one store, its box minimum and the maximum's x in a second, the maximum's y and z in a third.
QX_QUAD_INLINE void storeFour(const QuadTarget* out, size_t count, Floats (&sphere)[4], Floats (&low)[4],
    const Floats& highY, const Floats& highZ)
{
    transpose(sphere[0], sphere[1], sphere[2], sphere[3]);
    transpose(low[0], low[1], low[2], low[3]);
    const Floats yz[2] = {__builtin_shufflevector(highY, highZ, 0, 4, 1, 5),
                          __builtin_shufflevector(highY, highZ, 2, 6, 3, 7)};
    for (size_t m = 0; m < count; ++m) {
        auto* to = static_cast<unsigned char*>(out[m].Bounds);
        std::memcpy(to, &sphere[m], sizeof(Floats));
        std::memcpy(to + sizeof(Floats), &low[m], sizeof(Floats));
        std::memcpy(to + 2 * sizeof(Floats), reinterpret_cast<const float*>(&yz[m / 2]) + 2 * (m % 2),
            2 * sizeof(float));
    }
}

QX_QUAD_INLINE void boundFour(const unsigned char* const (&mesh)[kLanes], const QuadTarget* out, size_t count)
{
    Columns c;
    loadColumns(mesh, c);
    Floats lo[3], hi[3], centre[3];
    boundColumn(c.x, lo[0], hi[0], centre[0]);
    boundColumn(c.y, lo[1], hi[1], centre[1]);
    boundColumn(c.z, lo[2], hi[2], centre[2]);
    const Floats radius = enclosingRadius(c, centre[0], centre[1], centre[2]);
    Floats scale;
    for (int m = 0; m < kLanes; ++m)
        scale[m] = out[std::min<size_t>(size_t(m), count - 1)].Scale;
    // Scale times radius is exact in double: one rounding, as the single bounds make.
    Floats sphere[4] = {centre[0], centre[1], centre[2], QX_NARROW(QX_WIDEN(scale) * QX_WIDEN(radius))};
    Floats low[4] = {lo[0], lo[1], lo[2], hi[0]};
    storeFour(out, count, sphere, low, hi[1], hi[2]);
}

QX_QUAD_INLINE void boundAll(const QX_VECTOR3* at, size_t stride, size_t count, const QuadTarget* out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(at);
    const size_t meshBytes = stride * sizeof(QX_VECTOR3);
    for (size_t k = 0; k < count; k += kLanes) {
        // A last group of fewer than four repeats its last mesh in the spare lanes.
        const size_t here = std::min<size_t>(kLanes, count - k);
        const unsigned char* first = bytes + k * meshBytes;
        const unsigned char* mesh[kLanes] = {first, first + meshBytes, first + 2 * meshBytes, first + 3 * meshBytes};
        for (size_t m = here; m < kLanes; ++m)
            mesh[m] = mesh[here - 1];
        boundFour(mesh, out + k, here);
    }
}
