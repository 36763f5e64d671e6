#include "tools/piece_sets.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "tools/scene_writer.h"

const char* const kPieceNodeNames[6] = {"pion", "cavalier", "fou", "tour", "reine", "roi"};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kBodyGroup = 1;
constexpr uint32_t kCapGroup = 2;

// Profile point flags.
constexpr int kSharp = 1;  // a corner: spans between two corners stay straight
constexpr int kNotch = 2;  // lowered to the notch floor in the rook's gaps
constexpr int kCrown = 4;  // raised by the crown's points

double Smooth01(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct ProfilePoint {
    double r, y;
    int flags = 0;
    double X() const { return r; }
    double Y() const { return y; }
};
using Profile = std::vector<ProfilePoint>;

struct Point2 {
    double x, y;
    int flags = 0;
    double X() const { return x; }
    double Y() const { return y; }
};
using Outline = std::vector<Point2>;

struct Column {
    double angle;
    bool gap;
};

// Detail level: spans between profile points split into `steps` pieces, `columns` around the axis. A
// span whose curve stays within `flatness` of its chord keeps no points of its own: they would add
// triangles and nothing a player could see.
struct Detail {
    int steps;
    int columns;
    double flatness;
};

// The Catmull-Rom curve through p1 and p2 (p0 and p3 its neighbours) at t.
template <class P>
void CatmullRom(const P& p0, const P& p1, const P& p2, const P& p3, double t, double* x, double* y) {
    const double t2 = t * t, t3 = t2 * t;
    auto blend = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    };
    *x = blend(p0.X(), p1.X(), p2.X(), p3.X());
    *y = blend(p0.Y(), p1.Y(), p2.Y(), p3.Y());
}

// How far the curve strays from the straight span between p1 and p2, taken at a few places along it.
template <class P>
double Bulge(const P& p0, const P& p1, const P& p2, const P& p3) {
    const double dx = p2.X() - p1.X(), dy = p2.Y() - p1.Y(), length = std::hypot(dx, dy);
    double largest = 0;
    for (double t : {0.25, 0.5, 0.75}) {
        double x, y;
        CatmullRom(p0, p1, p2, p3, t, &x, &y);
        const double off = length > 0 ? std::fabs((x - p1.X()) * dy - (y - p1.Y()) * dx) / length
                                       : std::hypot(x - p1.X(), y - p1.Y());
        largest = std::max(largest, off);
    }
    return largest;
}

struct MeshBuilder {
    std::vector<float> vertices;
    std::vector<uint32_t> faces;

    uint32_t Add(double x, double y, double z, double u, double v) {
        vertices.insert(vertices.end(), {float(x), float(y), float(z), float(u), float(v)});
        return uint32_t(vertices.size() / 5 - 1);
    }
    const float* At(uint32_t i) const { return &vertices[5 * i]; }
    bool Coincide(uint32_t a, uint32_t b) const {
        const float *p = At(a), *q = At(b);
        return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
    }
    // a, b, c counter-clockwise seen from outside; the file's convention wants (a, c, b). A triangle
    // with two corners at one place is the collapsed half of a quad and is left out.
    void Triangle(uint32_t a, uint32_t b, uint32_t c, uint32_t group) {
        if (Coincide(a, b) || Coincide(b, c) || Coincide(a, c)) return;
        faces.insert(faces.end(), {a, c, b, group, 0});
    }
};

// Catmull-Rom through the points, corners kept: a span between two corners gets no points of its own.
Profile Smooth(const Profile& points, const Detail& d) {
    Profile out;
    const int n = int(points.size());
    for (int i = 0; i < n; i++) {
        out.push_back(points[i]);
        if (i + 1 == n || d.steps <= 1) continue;
        const ProfilePoint& p1 = points[i];
        const ProfilePoint& p2 = points[i + 1];
        if ((p1.flags & kSharp) && (p2.flags & kSharp)) continue;
        const ProfilePoint& p0 = (i > 0 && !(p1.flags & kSharp)) ? points[i - 1] : p1;
        const ProfilePoint& p3 = (i + 2 < n && !(p2.flags & kSharp)) ? points[i + 2] : p2;
        if (Bulge(p0, p1, p2, p3) <= d.flatness) continue;
        for (int s = 1; s < d.steps; s++) {
            ProfilePoint q;
            CatmullRom(p0, p1, p2, p3, double(s) / d.steps, &q.r, &q.y);
            out.push_back(q);
        }
    }
    return out;
}

Outline SmoothOutline(const Outline& points, const Detail& d) {
    Outline out;
    const int n = int(points.size());
    for (int i = 0; i < n; i++) {
        const Point2& p1 = points[i];
        const Point2& p2 = points[(i + 1) % n];
        out.push_back(p1);
        if (d.steps <= 1 || ((p1.flags & kSharp) && (p2.flags & kSharp))) continue;
        const Point2& p0 = (p1.flags & kSharp) ? p1 : points[(i + n - 1) % n];
        const Point2& p3 = (p2.flags & kSharp) ? p2 : points[(i + 2) % n];
        if (Bulge(p0, p1, p2, p3) <= d.flatness) continue;
        for (int s = 1; s < d.steps; s++) {
            Point2 q;
            CatmullRom(p0, p1, p2, p3, double(s) / d.steps, &q.x, &q.y);
            out.push_back(q);
        }
    }
    return out;
}

// Points on a circle arc from angle a0 to a1 (degrees), both ends included.
void Arc(Profile* p, double cy, double radius, double a0, double a1, int count, int flags = 0) {
    for (int i = 0; i < count; i++) {
        const double a = (a0 + (a1 - a0) * i / (count - 1)) * kPi / 180.0;
        p->push_back({radius * std::cos(a), cy + radius * std::sin(a), flags});
    }
}

std::vector<Column> EvenColumns(int count) {
    std::vector<Column> columns;
    for (int j = 0; j <= count; j++) columns.push_back({2 * kPi * j / count, false});
    return columns;
}

// Sectors alternately whole and notched, each boundary taken twice (once for each side), and the
// seam column again at the end.
std::vector<Column> NotchedColumns(int sectors, int perSector) {
    std::vector<Column> columns;
    for (int k = 0; k < sectors; k++) {
        for (int s = 0; s <= perSector; s++) {
            columns.push_back({2 * kPi * (k + double(s) / perSector) / sectors, k % 2 == 1});
        }
    }
    columns.push_back({2 * kPi, false});
    return columns;
}

using Modifier = std::function<void(const ProfilePoint&, const Column&, double* r, double* y)>;

// Turns the profile (from the bottom centre up to the top centre) about the y axis. u runs around,
// v along the profile by arc length.
void Lathe(MeshBuilder* b, const Profile& profile, const std::vector<Column>& columns, const Modifier& modify) {
    std::vector<double> v(profile.size(), 0.0);
    for (size_t i = 1; i < profile.size(); i++) {
        v[i] = v[i - 1] + std::hypot(profile[i].r - profile[i - 1].r, profile[i].y - profile[i - 1].y);
    }
    const uint32_t first = uint32_t(b->vertices.size() / 5);
    const size_t rows = profile.size();
    for (const Column& column : columns) {
        // The seam column repeats the first one exactly.
        const bool seam = column.angle >= 2 * kPi - 1e-12;
        const double c = seam ? 1.0 : std::cos(column.angle), s = seam ? 0.0 : std::sin(column.angle);
        for (size_t i = 0; i < rows; i++) {
            double r = profile[i].r, y = profile[i].y;
            if (modify) modify(profile[i], column, &r, &y);
            if (r < 0) r = 0;
            b->Add(r * c, y, r * s, column.angle / (2 * kPi), v[i] / v.back());
        }
    }
    for (size_t j = 0; j + 1 < columns.size(); j++) {
        for (size_t i = 0; i + 1 < rows; i++) {
            const uint32_t p00 = first + uint32_t(j * rows + i), p10 = p00 + 1;
            const uint32_t p01 = p00 + uint32_t(rows), p11 = p01 + 1;
            const uint32_t group = (profile[i].y == profile[i + 1].y) ? kCapGroup : kBodyGroup;
            b->Triangle(p00, p10, p11, group);
            b->Triangle(p00, p11, p01, group);
        }
    }
}

double SignedArea(const Outline& o) {
    double a = 0;
    for (size_t i = 0; i < o.size(); i++) {
        const Point2 &p = o[i], &q = o[(i + 1) % o.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

double Cross(const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
    return Cross(a, b, p) > 0 && Cross(b, c, p) > 0 && Cross(c, a, p) > 0;
}

// Ear clipping of a counter-clockwise simple polygon; triangles as index triples, counter-clockwise.
std::vector<std::array<int, 3>> Triangulate(const Outline& polygon) {
    std::vector<int> left(polygon.size());
    for (size_t i = 0; i < left.size(); i++) left[i] = int(i);
    std::vector<std::array<int, 3>> triangles;
    while (left.size() > 3) {
        const size_t n = left.size();
        size_t ear = n;
        double bestArea = -1;
        for (size_t i = 0; i < n && ear == n; i++) {
            // A corner at the same place as its successor is dropped without a triangle.
            const Point2 &b = polygon[left[i]], &c = polygon[left[(i + 1) % n]];
            if (b.x == c.x && b.y == c.y) ear = i;
        }
        if (ear != n) {
            left.erase(left.begin() + long(ear));
            continue;
        }
        for (size_t i = 0; i < n; i++) {
            const Point2 &a = polygon[left[(i + n - 1) % n]], &b = polygon[left[i]], &c = polygon[left[(i + 1) % n]];
            const double area = Cross(a, b, c);
            if (area <= 1e-12) continue;
            bool empty = true;
            for (size_t k = 0; k < n && empty; k++) {
                if (k == i || k == (i + 1) % n || k == (i + n - 1) % n) continue;
                empty = !InTriangle(polygon[left[k]], a, b, c);
            }
            // Of the ears, the fattest one first keeps the cap free of slivers.
            if (empty) {
                const double fatness = area / (std::hypot(c.x - a.x, c.y - a.y) + 1e-12);
                if (fatness > bestArea) {
                    bestArea = fatness;
                    ear = i;
                }
            }
        }
        if (ear == n) std::abort();  // not a simple polygon: a fault in our own outline tables
        triangles.push_back({left[(ear + n - 1) % n], left[ear], left[(ear + 1) % n]});
        left.erase(left.begin() + long(ear));
    }
    if (Cross(polygon[left[0]], polygon[left[1]], polygon[left[2]]) > 0) triangles.push_back({left[0], left[1], left[2]});
    return triangles;
}

// The outline moved inwards by `by`, corner by corner along the bisector (mitre limited).
Outline Inset(const Outline& o, double by) {
    Outline out;
    const size_t n = o.size();
    for (size_t i = 0; i < n; i++) {
        const Point2 &p = o[(i + n - 1) % n], &q = o[i], &r = o[(i + 1) % n];
        auto inward = [](const Point2& a, const Point2& b) {
            const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
            return Point2{-dy / l, dx / l};
        };
        const Point2 n1 = inward(p, q), n2 = inward(q, r);
        Point2 m{n1.x + n2.x, n1.y + n2.y};
        const double ml = std::hypot(m.x, m.y);
        m = {m.x / ml, m.y / ml};
        double length = by / std::max(0.2, m.x * n1.x + m.y * n1.y);
        length = std::min(length, 2.5 * by);
        // At a sharp corner the point must not slide back past its neighbours' inset points, or the
        // inset outline would fold over itself there.
        const double l1 = std::hypot(q.x - p.x, q.y - p.y), l2 = std::hypot(r.x - q.x, r.y - q.y);
        const double along = std::max({std::fabs(m.x * (q.x - p.x) + m.y * (q.y - p.y)) / l1,
                                       std::fabs(m.x * (r.x - q.x) + m.y * (r.y - q.y)) / l2, 1e-6});
        length = std::min(length, 0.4 * std::min(l1, l2) / along);
        out.push_back({q.x + m.x * length, q.y + m.y * length});
    }
    return out;
}

// A solid from an outline in the x-y plane: flat band around it, bevels to the two caps. The
// half-thickness along z may vary over the outline. With a flat margin, each cap gets a second ring
// further in, so that the caps' inner vertices take the caps' own normals when normals are welded.
void ExtrudeBevelled(MeshBuilder* b, Outline outline, double bevel, bool flatMargin,
                     const std::function<double(double x, double y)>& halfWidth) {
    if (SignedArea(outline) < 0) std::reverse(outline.begin(), outline.end());
    const Outline inner = Inset(outline, bevel);
    const Outline innermost = flatMargin ? Inset(inner, 0.6 * bevel) : inner;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const Point2& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double span = std::max(maxX - minX, maxY - minY);
    const size_t n = outline.size();
    // Rings from the front cap (+z) round to the back cap (-z).
    const Outline* shapes[6] = {&innermost, &inner, &outline, &outline, &inner, &innermost};
    const double inwards[6] = {0, 0, 1, 1, 0, 0};
    const int first = flatMargin ? 0 : 1, last = flatMargin ? 5 : 4;
    uint32_t ring[6] = {};
    for (int k = first; k <= last; k++) {
        ring[k] = uint32_t(b->vertices.size() / 5);
        const double sign = k < 3 ? 1.0 : -1.0;
        for (const Point2& p : *shapes[k]) {
            const double w = halfWidth(p.x, p.y) - inwards[k] * bevel;
            b->Add(p.x, p.y, sign * w, (p.x - minX) / span, (p.y - minY) / span);
        }
    }
    for (int k = first; k < last; k++) {
        for (size_t i = 0; i < n; i++) {
            const uint32_t a = ring[k] + uint32_t(i), c = ring[k] + uint32_t((i + 1) % n);
            const uint32_t a2 = ring[k + 1] + uint32_t(i), c2 = ring[k + 1] + uint32_t((i + 1) % n);
            b->Triangle(a, a2, c2, kBodyGroup);
            b->Triangle(a, c2, c, kBodyGroup);
        }
    }
    for (const auto& t : Triangulate(innermost)) {
        b->Triangle(ring[first] + t[0], ring[first] + t[1], ring[first] + t[2], kCapGroup);
        b->Triangle(ring[last] + t[0], ring[last] + t[2], ring[last] + t[1], kCapGroup);
    }
}

// ---- Classic set ----

Profile ClassicBase(double rb) {
    return {{0, 0, kSharp},
            {rb, 0, kSharp},
            {rb, 0.045, kSharp},
            {rb - 0.025, 0.075},
            {rb - 0.065, 0.095},
            {rb - 0.08, 0.12},
            {rb - 0.11, 0.16}};
}

void Append(Profile* p, const Profile& more) {
    p->insert(p->end(), more.begin(), more.end());
}

PieceMesh ClassicPawn(const Detail& d) {
    Profile p = ClassicBase(0.29);
    Append(&p, {{0.14, 0.21}, {0.115, 0.29}, {0.095, 0.38}, {0.085, 0.45}, {0.16, 0.47, kSharp},
                {0.16, 0.50, kSharp}, {0.10, 0.525}});
    Arc(&p, 0.68, 0.145, -58, 80, 6);
    p.push_back({0, 0.825, kSharp});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), nullptr);
    return {"pion", b.vertices, b.faces};
}

PieceMesh ClassicRook(const Detail& d) {
    Profile p = {{0, 0, kSharp},        {0.31, 0, kSharp},       {0.31, 0.05, kSharp},   {0.28, 0.085},
                 {0.24, 0.11},          {0.215, 0.15},           {0.19, 0.26},           {0.185, 0.42},
                 {0.20, 0.60},          {0.24, 0.65, kSharp},    {0.24, 0.685, kSharp},  {0.215, 0.71, kSharp},
                 {0.215, 0.84, kSharp}, {0.215, 0.92, kSharp | kNotch}, {0.15, 0.92, kSharp | kNotch},
                 {0.15, 0.84, kSharp},  {0.15, 0.80, kSharp},    {0, 0.80, kSharp}};
    MeshBuilder b;
    const int perSector = std::max(1, d.columns / 10);
    Lathe(&b, Smooth(p, d), NotchedColumns(10, perSector), [](const ProfilePoint& q, const Column& c, double*, double* y) {
        if ((q.flags & kNotch) && c.gap) *y = 0.84;
    });
    return {"tour", b.vertices, b.faces};
}

PieceMesh ClassicBishop(const Detail& d) {
    Profile p = ClassicBase(0.29);
    Append(&p, {{0.14, 0.22}, {0.11, 0.32}, {0.095, 0.44}, {0.09, 0.52}, {0.155, 0.545, kSharp},
                {0.155, 0.575, kSharp}, {0.10, 0.60}});
    // The mitre: an egg, narrower at the top.
    for (int i = 0; i < 7; i++) {
        const double a = (-62 + 140.0 * i / 6) * kPi / 180;
        const double stretch = a > 0 ? 0.85 : 1.0;
        p.push_back({0.13 * std::cos(a) * stretch, 0.77 + 0.17 * std::sin(a)});
    }
    p.push_back({0.03, 0.955});
    Arc(&p, 0.995, 0.042, -50, 75, 4);
    p.push_back({0, 1.04, kSharp});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), [](const ProfilePoint& q, const Column& c, double* r, double* y) {
        if (q.y < 0.62 || q.y > 0.94) return;
        // The slit: a groove across the front of the mitre, rising towards +x.
        const double x = *r * std::cos(c.angle);
        if (x <= 0) return;
        const double distance = std::fabs((*y - 0.80) - 0.55 * x) / std::hypot(1.0, 0.55);
        if (distance < 0.02) *r -= 0.035 * (1 - distance / 0.02) * (x / *r);
    });
    return {"fou", b.vertices, b.faces};
}

Profile ClassicTallStem(double collarY) {
    return {{0.155, 0.25}, {0.12, 0.38}, {0.10, collarY * 0.62}, {0.095, collarY * 0.8}, {0.10, collarY - 0.08},
            {0.175, collarY - 0.05, kSharp}, {0.175, collarY - 0.02, kSharp}, {0.12, collarY + 0.005},
            {0.105, collarY + 0.03}};
}

PieceMesh ClassicQueen(const Detail& d) {
    Profile p = ClassicBase(0.31);
    Append(&p, ClassicTallStem(0.88));
    Append(&p, {{0.12, 0.98}, {0.15, 1.07}, {0.17, 1.14}, {0.175, 1.18, kSharp}, {0.155, 1.18, kSharp},
                {0.10, 1.15}, {0.055, 1.18}});
    Arc(&p, 1.235, 0.062, -40, 75, 4);
    p.push_back({0, 1.30, kSharp});
    MeshBuilder b;
    // The crown's points rise from the rim smoothly, so that the profile never folds over itself.
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), [](const ProfilePoint& q, const Column& c, double*, double* y) {
        const double rising = Smooth01((q.y - 1.09) / 0.09) * Smooth01((q.r - 0.10) / 0.05);
        const double peak = std::max(0.0, std::cos(6 * c.angle));
        *y += 0.05 * peak * peak * rising;
    });
    return {"reine", b.vertices, b.faces};
}

Outline CrossOutline(double bottom, double top, double armY, double armHalf, double barHalf, double armHeight) {
    return {{-barHalf, bottom, kSharp},        {barHalf, bottom, kSharp},       {barHalf, armY, kSharp},
            {armHalf, armY, kSharp},           {armHalf, armY + armHeight, kSharp}, {barHalf, armY + armHeight, kSharp},
            {barHalf, top, kSharp},            {-barHalf, top, kSharp},         {-barHalf, armY + armHeight, kSharp},
            {-armHalf, armY + armHeight, kSharp}, {-armHalf, armY, kSharp},     {-barHalf, armY, kSharp}};
}

PieceMesh ClassicKing(const Detail& d) {
    Profile p = ClassicBase(0.32);
    Append(&p, ClassicTallStem(0.92));
    Append(&p, {{0.13, 1.04}, {0.16, 1.13}, {0.18, 1.21}, {0.185, 1.25, kSharp}, {0.165, 1.262, kSharp},
                {0.14, 1.30}, {0.10, 1.34}, {0.055, 1.365}, {0, 1.375, kSharp}});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), nullptr);
    ExtrudeBevelled(&b, CrossOutline(1.33, 1.65, 1.50, 0.105, 0.032, 0.062), 0.012, false,
                    [](double, double) { return 0.032; });
    return {"roi", b.vertices, b.faces};
}

Outline ClassicHorseHead() {
    return {{-0.14, 0.20, kSharp}, {-0.17, 0.30, kSharp}, {-0.20, 0.55},        {-0.19, 0.70},
            {-0.15, 0.83},         {-0.10, 0.92},        {-0.07, 1.00, kSharp}, {-0.045, 1.08, kSharp},
            {-0.005, 1.11, kSharp}, {0.04, 1.06, kSharp}, {0.06, 1.00, kSharp}, {0.10, 0.99},         {0.15, 0.97},         {0.22, 0.92},
            {0.30, 0.85},          {0.37, 0.78},         {0.41, 0.72},         {0.42, 0.66, kSharp},
            {0.39, 0.62},          {0.33, 0.61},         {0.26, 0.63},         {0.19, 0.66},
            {0.12, 0.62},          {0.08, 0.54},         {0.08, 0.44},         {0.11, 0.34},
            {0.13, 0.26, kSharp},  {0.13, 0.20, kSharp}};
}

PieceMesh Knight(const Detail& d, double baseRadius, const Outline& head, double neckHalf, double snoutHalf,
                 double bevel, bool modern) {
    Profile p = {{0, 0, kSharp}, {baseRadius, 0, kSharp}, {baseRadius, modern ? 0.07 : 0.045, kSharp}};
    if (modern) {
        Append(&p, {{baseRadius - 0.03, 0.09, kSharp}, {0.20, 0.11, kSharp}, {0.20, 0.24, kSharp}, {0, 0.24, kSharp}});
    } else {
        Append(&p, {{baseRadius - 0.025, 0.075}, {baseRadius - 0.065, 0.095}, {baseRadius - 0.08, 0.12},
                    {0.20, 0.16}, {0.195, 0.21}, {0.17, 0.245}, {0.11, 0.27}, {0, 0.28, kSharp}});
    }
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), nullptr);
    ExtrudeBevelled(&b, SmoothOutline(head, d), bevel, true, [=](double x, double) {
        const double t = std::clamp((x + 0.05) / 0.47, 0.0, 1.0);
        return neckHalf + (snoutHalf - neckHalf) * t;
    });
    return {"cavalier", b.vertices, b.faces};
}

// ---- Modern set: cylinders, cones and spheres with small chamfers ----

Profile ModernBase(double rb, double top) {
    return {{0, 0, kSharp}, {rb, 0, kSharp}, {rb, 0.06, kSharp}, {rb - 0.03, 0.08, kSharp}, {rb - 0.11, top, kSharp}};
}

PieceMesh ModernPawn(const Detail& d) {
    Profile p = ModernBase(0.27, 0.10);
    Append(&p, {{0.075, 0.50, kSharp}});
    Arc(&p, 0.62, 0.13, -55, 85, 7);
    p.push_back({0, 0.75, kSharp});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), nullptr);
    return {"pion", b.vertices, b.faces};
}

PieceMesh ModernRook(const Detail& d) {
    Profile p = {{0, 0, kSharp},         {0.29, 0, kSharp},       {0.29, 0.06, kSharp},
                 {0.26, 0.08, kSharp},   {0.20, 0.10, kSharp},    {0.20, 0.78, kSharp},
                 {0.215, 0.79, kSharp},  {0.215, 0.92, kSharp | kNotch}, {0.14, 0.92, kSharp | kNotch},
                 {0.14, 0.79, kSharp},   {0.14, 0.76, kSharp},    {0, 0.76, kSharp}};
    MeshBuilder b;
    const int perSector = std::max(1, d.columns / 8);
    Lathe(&b, Smooth(p, d), NotchedColumns(8, perSector), [](const ProfilePoint& q, const Column& c, double*, double* y) {
        if ((q.flags & kNotch) && c.gap) *y = 0.79;
    });
    return {"tour", b.vertices, b.faces};
}

PieceMesh ModernBishop(const Detail& d) {
    Profile p = ModernBase(0.28, 0.10);
    Append(&p, {{0.08, 0.62, kSharp}, {0.125, 0.66, kSharp}, {0.10, 0.80}, {0.04, 0.93, kSharp},
                {0.04, 0.96}});
    Arc(&p, 0.99, 0.04, -40, 80, 4);
    p.push_back({0, 1.03, kSharp});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), [](const ProfilePoint& q, const Column& c, double* r, double* y) {
        if (q.y < 0.66 || q.y > 0.92) return;
        const double x = *r * std::cos(c.angle);
        if (x <= 0) return;
        const double distance = std::fabs((*y - 0.80) - 0.8 * x) / std::hypot(1.0, 0.8);
        if (distance < 0.018) *r -= 0.03 * (1 - distance / 0.018) * (x / *r);
    });
    return {"fou", b.vertices, b.faces};
}

PieceMesh ModernQueen(const Detail& d) {
    Profile p = ModernBase(0.30, 0.10);
    Append(&p, {{0.085, 0.70}, {0.09, 0.80}, {0.17, 1.10, kSharp | kCrown}, {0.17, 1.13, kSharp | kCrown},
                {0.12, 1.13, kSharp}, {0.05, 1.10, kSharp}});
    Arc(&p, 1.18, 0.07, -50, 85, 5);
    p.push_back({0, 1.25, kSharp});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), [](const ProfilePoint& q, const Column& c, double*, double* y) {
        if (!(q.flags & kCrown)) return;
        *y += 0.06 * std::pow(std::max(0.0, std::cos(6 * c.angle)), 3);
    });
    return {"reine", b.vertices, b.faces};
}

PieceMesh ModernKing(const Detail& d) {
    Profile p = ModernBase(0.31, 0.10);
    Append(&p, {{0.09, 0.74}, {0.095, 0.86}, {0.18, 1.20, kSharp}, {0.18, 1.24, kSharp}, {0.0, 1.24, kSharp}});
    MeshBuilder b;
    Lathe(&b, Smooth(p, d), EvenColumns(d.columns), nullptr);
    ExtrudeBevelled(&b, CrossOutline(1.20, 1.60, 1.44, 0.11, 0.035, 0.07), 0.012, false,
                    [](double, double) { return 0.035; });
    return {"roi", b.vertices, b.faces};
}

Outline ModernHorseHead() {
    return {{-0.14, 0.20, kSharp}, {-0.15, 0.62, kSharp}, {-0.06, 0.92, kSharp}, {-0.01, 1.06, kSharp},
            {0.05, 0.96, kSharp},  {0.34, 0.74, kSharp},  {0.36, 0.62, kSharp},  {0.16, 0.60, kSharp},
            {0.09, 0.46, kSharp},  {0.12, 0.20, kSharp}};
}

// Scales every piece of the set by one factor so that the largest distance of a vertex from its
// piece's vertex centroid is 1.
void Normalise(PieceSet* set) {
    double largest = 0;
    for (const PieceMesh& piece : set->pieces) {
        double c[3] = {0, 0, 0};
        const int n = piece.VertexCount();
        for (int i = 0; i < n; i++) {
            for (int k = 0; k < 3; k++) c[k] += piece.vertices[5 * i + k];
        }
        for (double& v : c) v /= n;
        for (int i = 0; i < n; i++) {
            const double dx = piece.vertices[5 * i] - c[0], dy = piece.vertices[5 * i + 1] - c[1],
                         dz = piece.vertices[5 * i + 2] - c[2];
            largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    for (PieceMesh& piece : set->pieces) {
        for (int i = 0; i < piece.VertexCount(); i++) {
            for (int k = 0; k < 3; k++) piece.vertices[5 * i + k] = float(piece.vertices[5 * i + k] / largest);
        }
    }
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::vector<PieceSet> BuildPieceSets() {
    // Every triangle of HIGH is drawn four times a frame and every one of LOW about sixteen times (the
    // pieces' environment images, mirror images and glow), on a software driver too: HIGH stays at
    // what still looks smooth at 1280 x 1024 close up. 24 columns also set the queen's six crown
    // points on columns, all alike; a flatness of 0.002 is under half a pixel there.
    const Detail high{2, 24, 0.002}, low{1, 12, 0.0};
    std::vector<PieceSet> sets;
    for (const auto& [name, detail] : {std::pair{"high", high}, std::pair{"low", low}}) {
        PieceSet classic{std::string("classic_") + name + ".scn",
                         {ClassicPawn(detail), Knight(detail, 0.30, ClassicHorseHead(), 0.115, 0.07, 0.015, false),
                          ClassicBishop(detail), ClassicRook(detail), ClassicQueen(detail), ClassicKing(detail)}};
        PieceSet modern{std::string("modern_") + name + ".scn",
                        {ModernPawn(detail), Knight(detail, 0.28, ModernHorseHead(), 0.10, 0.075, 0.014, true),
                         ModernBishop(detail), ModernRook(detail), ModernQueen(detail), ModernKing(detail)}};
        sets.push_back(std::move(classic));
        sets.push_back(std::move(modern));
    }
    for (PieceSet& set : sets) Normalise(&set);
    return sets;
}

std::vector<uint8_t> PieceSetFileBytes(const PieceSet& set) {
    const float ambient[3] = {0.2f, 0.2f, 0.2f}, diffuse[3] = {0.8f, 0.8f, 0.8f}, specular[3] = {0.3f, 0.3f, 0.3f};
    SceneChunks head, meshes;
    head.Header();
    head.Info(0, 0, 0);
    head.Material(0, -1, -1, ambient, diffuse, specular);
    for (size_t i = 0; i < set.pieces.size(); i++) {
        meshes.Mesh(0, uint32_t(i + 1), set.pieces[i].name, set.pieces[i].vertices, set.pieces[i].faces);
    }
    meshes.End();
    return SceneFileBytes(head.bytes, meshes.bytes, Deflate);
}
