// Reads .MAP text back into brushes and checks each as a solid: convex, closed, faces pointing out.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace MapGeometry {

struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
};

struct Face {
    std::array<Vec, 3> p;
    std::string texture;
    std::string tail; // the five numbers after the texture
};

struct Brush {
    std::vector<Face> faces;
};

// Brushes of the worldspawn entity, in file order; throws on a line that is not of the format.
inline std::vector<Brush> Parse(const std::string& text)
{
    std::vector<Brush> brushes;
    std::istringstream in(text);
    std::string line;
    bool inBrush = false;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != '\r') throw std::runtime_error("line without CRLF: " + line);
        line.pop_back();
        if (line == "    {") {
            brushes.emplace_back();
            inBrush = true;
        } else if (line == "    }") {
            inBrush = false;
        } else if (inBrush) {
            if (line.rfind("        ( ", 0) != 0) throw std::runtime_error("bad face: " + line);
            std::istringstream f(line);
            Face face;
            std::string tok;
            for (auto& p : face.p) {
                f >> tok >> p.x >> p.y >> p.z >> tok;
            }
            f >> face.texture;
            std::getline(f, face.tail);
            brushes.back().faces.push_back(face);
        }
    }
    return brushes;
}

// The outward normal by the format's rule: points clockwise seen from outside.
inline Vec Normal(const Face& f) { return (f.p[0] - f.p[1]).cross(f.p[2] - f.p[1]); }

inline bool Intersect(const Vec& n1, double d1, const Vec& n2, double d2, const Vec& n3, double d3, Vec& out)
{
    const double det = n1.dot(n2.cross(n3));
    if (std::fabs(det) < 1e-9) return false;
    out = (n2.cross(n3) * d1 + n3.cross(n1) * d2 + n1.cross(n2) * d3) * (1.0 / det);
    return true;
}

// What is wrong with the brush as a solid ("" when nothing): a degenerate face, a face's points off
// the solid (a normal pointing in), a face that carries fewer than 3 corners, no volume, or an open
// surface (the face areas do not close up). Its corners go to vertices.
inline std::string Check(const Brush& b, std::vector<Vec>& vertices)
{
    const double eps = 1e-3;
    std::vector<Vec> n;
    std::vector<double> d;
    for (const Face& f : b.faces) {
        Vec v = Normal(f);
        if (v.length() < 1e-9) return "degenerate face";
        v = v * (1.0 / v.length());
        n.push_back(v);
        d.push_back(v.dot(f.p[1]));
    }
    auto inside = [&](const Vec& v) {
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i].dot(v) > d[i] + eps) return false;
        return true;
    };
    for (const Face& f : b.faces)
        for (const Vec& p : f.p)
            if (!inside(p)) return "a face's point lies outside the other faces";
    vertices.clear();
    for (size_t i = 0; i < n.size(); ++i)
        for (size_t j = i + 1; j < n.size(); ++j)
            for (size_t k = j + 1; k < n.size(); ++k) {
                Vec v;
                if (!Intersect(n[i], d[i], n[j], d[j], n[k], d[k], v) || !inside(v)) continue;
                bool known = false;
                for (const Vec& w : vertices) known = known || (w - v).length() < eps;
                if (!known) vertices.push_back(v);
            }
    if (vertices.size() < 4) return "no volume";
    Vec centre;
    for (const Vec& v : vertices) centre = centre + v;
    centre = centre * (1.0 / static_cast<double>(vertices.size()));
    Vec areaSum;
    double totalArea = 0;
    for (size_t i = 0; i < n.size(); ++i) {
        if (!(n[i].dot(centre) < d[i] - eps)) return "a face does not point out of the solid";
        std::vector<Vec> on;
        for (const Vec& v : vertices)
            if (std::fabs(n[i].dot(v) - d[i]) < eps) on.push_back(v);
        if (on.size() < 3) return "a face carries fewer than 3 corners";
        // The polygon's vector area, corners sorted round their centre.
        Vec c;
        for (const Vec& v : on) c = c + v;
        c = c * (1.0 / static_cast<double>(on.size()));
        Vec u = on[0] - c;
        u = u * (1.0 / u.length());
        const Vec w = n[i].cross(u);
        std::sort(on.begin(), on.end(), [&](const Vec& a, const Vec& bb) {
            return std::atan2((a - c).dot(w), (a - c).dot(u)) < std::atan2((bb - c).dot(w), (bb - c).dot(u));
        });
        Vec area;
        for (size_t k = 0; k < on.size(); ++k) area = area + (on[k] - c).cross(on[(k + 1) % on.size()] - c) * 0.5;
        if (area.length() < 1e-6) return "a face has no area";
        areaSum = areaSum + area;
        totalArea += area.length();
    }
    if (areaSum.length() > 1e-6 * totalArea) return "the surface is not closed";
    return {};
}

} // namespace MapGeometry
