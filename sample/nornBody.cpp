// The sample Norn's body, drawn from simple shapes: every part is a few capsules and ellipses
// in its own colour with a darker outline, laid out per view and pose, and its joints (the
// body data points) are computed from the same shapes, so that the parts meet where they are
// drawn to meet.
//
// Frames of every part: 4 views x 4 poses, frame = pose + 4 x view, as the skeleton asks for
// them; views are 0 facing right, 1 facing left (the mirror of 0), 2 facing the viewer and 3
// facing away. The head has 16 more frames with its eyes closed. Poses:
//   head        0 looking down, 1 ahead, 2 up, 3 far up
//   body        0 leaning forward most ... 3 leaning back (front and back views: squatting to tall)
//   thigh, shin, upper and lower arm: 0 swung furthest forward ... 3 furthest back (front and
//               back views: 0 bent towards the viewer, as when sitting, ... 3 straight)
//   foot        0 toes up, 1 flat, 2 and 3 toes down
//   tail        0 raised highest ... 3 lowest
// The first limbs (c d e i j) are the Norn's left: the far side when it faces right.
#include "nornBody.h"

#include "support/bodyData.h"
#include "support/imageWriters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace testsupport;

namespace sample {
namespace {

struct Vec {
    double x, y;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}

/// `v` turned by `degrees` about the origin; a positive angle lifts a point ahead (+x) up (-y)
/// and swings a point below the origin forward.
Vec turned(Vec v, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {v.x * std::cos(a) + v.y * std::sin(a), -v.x * std::sin(a) + v.y * std::cos(a)};
}

/// A capsule (the points within `rx` of the segment a-b) or an ellipse (centre a, radii rx and
/// ry, turned by `angle`). Shapes of the silhouette get the part's dark outline; details drawn
/// over it (eyes, nose, belly) do not.
struct Shape {
    enum Kind { capsule, ellipse } kind;
    Vec a, b;
    double rx, ry, angle;
    RGB fill;
    bool silhouette;

    bool contains(Vec p) const {
        if (kind == ellipse) {
            const Vec local = turned(p - a, -angle);
            return (local.x / rx) * (local.x / rx) + (local.y / ry) * (local.y / ry) <= 1;
        }
        const Vec ab = b - a, ap = p - a;
        const double length = ab.x * ab.x + ab.y * ab.y;
        const double t = length > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / length, 0.0, 1.0) : 0.0;
        const Vec d = ap - Vec{ab.x * t, ab.y * t};
        return d.x * d.x + d.y * d.y <= rx * rx;
    }
    double left() const { return std::min(a.x, kind == capsule ? b.x : a.x) - std::max(rx, ry); }
    double right() const { return std::max(a.x, kind == capsule ? b.x : a.x) + std::max(rx, ry); }
    double top() const { return std::min(a.y, kind == capsule ? b.y : a.y) - std::max(rx, ry); }
    double bottom() const { return std::max(a.y, kind == capsule ? b.y : a.y) + std::max(rx, ry); }
};

/// One frame of a part: its shapes, back to front, and its attachment points.
struct PartPicture {
    std::vector<Shape> shapes;
    std::vector<Vec> points;

    void capsule(Vec a, Vec b, double r, RGB fill, bool silhouette = true) {
        shapes.push_back({Shape::capsule, a, b, r, r, 0, fill, silhouette});
    }
    void ellipse(Vec centre, double rx, double ry, double angle, RGB fill, bool silhouette = true) {
        shapes.push_back({Shape::ellipse, centre, centre, rx, ry, angle, fill, silhouette});
    }
    /// Turns the whole picture, points too, by `degrees` about `pivot`.
    void turn(Vec pivot, double degrees) {
        auto about = [&](Vec v) { return pivot + turned(v - pivot, degrees); };
        for (Shape& s : shapes) {
            s.a = about(s.a);
            s.b = about(s.b);
            s.angle += degrees;
        }
        for (Vec& p : points)
            p = about(p);
    }
    /// Left for right: the view facing left from the view facing right.
    void mirror() {
        for (Shape& s : shapes) {
            s.a.x = -s.a.x;
            s.b.x = -s.b.x;
            s.angle = -s.angle;
        }
        for (Vec& p : points)
            p.x = -p.x;
    }
};

/// A frame drawn from its picture, and its points in the frame's pixels.
struct DrawnPart {
    Frame16 frame;
    std::vector<int> points;
};

DrawnPart draw(const PartPicture& picture) {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const Shape& s : picture.shapes) {
        left = std::min(left, s.left());
        right = std::max(right, s.right());
        top = std::min(top, s.top());
        bottom = std::max(bottom, s.bottom());
    }
    const double x0 = std::floor(left) - 1, y0 = std::floor(top) - 1;
    const int width = static_cast<int>(std::ceil(right) + 1 - x0);
    const int height = static_cast<int>(std::ceil(bottom) + 1 - y0);
    // Per pixel: the colour of the front-most shape, and the fill of the front-most silhouette
    // shape (the outline's colour) when the pixel lies inside the silhouette.
    std::vector<RGB> fills(size_t(width) * height), edges(size_t(width) * height);
    std::vector<char> inside(size_t(width) * height, 0), drawn(size_t(width) * height, 0);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const Vec centre{x0 + x + 0.5, y0 + y + 0.5};
            const size_t i = size_t(y) * width + x;
            for (const Shape& s : picture.shapes) {
                if (!s.contains(centre))
                    continue;
                fills[i] = s.fill;
                drawn[i] = 1;
                if (s.silhouette) {
                    edges[i] = s.fill;
                    inside[i] = 1;
                }
            }
        }
    }
    DrawnPart out;
    out.frame = Frame16{static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                        std::vector<uint16_t>(size_t(width) * height, 0)};
    auto outside = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= height || !inside[size_t(y) * width + x];
    };
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const size_t i = size_t(y) * width + x;
            if (!drawn[i])
                continue;
            const bool edge = inside[i] && (outside(x - 1, y) || outside(x + 1, y) || outside(x, y - 1) ||
                                            outside(x, y + 1));
            out.frame.pixels[i] = colour(edge ? shaded(edges[i], 0.5) : fills[i]);
        }
    }
    for (const Vec& p : picture.points) {
        out.points.push_back(static_cast<int>(std::floor(p.x - x0)));
        out.points.push_back(static_cast<int>(std::floor(p.y - y0)));
    }
    return out;
}

enum View { facingRight = 0, facingLeft = 1, facingViewer = 2, facingAway = 3 };

const RGB eyeWhite{250, 250, 245}, pupil{30, 24, 20}, nose{70, 40, 30}, muzzle{250, 226, 170},
    belly{248, 212, 150}, paw{250, 218, 170}, tuft{120, 70, 40}, innerEar{236, 150, 140};

bool firstLimb(char letter) {
    return letter == 'c' || letter == 'd' || letter == 'e' || letter == 'i' || letter == 'j';
}

/// In the front and back views, the side of the picture a limb is on: +1 right, -1 left. The
/// Norn's left (the first limbs) is on the viewer's right when it faces the viewer.
double sideOf(char letter, int view) {
    const double side = firstLimb(letter) ? 1 : -1;
    return view == facingViewer ? side : -side;
}

/// A limb segment hanging from its point 0: length, thickness, and its angle in the side view
/// (from straight down, positive forward) or its splay and shortening in the front view.
struct Segment {
    double length, radius;
    double sideAngle[4];
    double splay[4];
    double shortening[4];
};

const Segment thigh{14, 5.5, {20, 7, -7, -20}, {30, 16, 6, 0}, {0.55, 0.8, 1, 1}};
const Segment shin{14, 4.5, {10, 0, -18, -40}, {-12, -5, 0, 0}, {0.6, 0.85, 1, 1}};
const Segment upperArm{12, 4, {70, 35, 5, -25}, {50, 25, 10, 0}, {1, 1, 1, 1}};
const Segment lowerArm{11, 3.5, {95, 55, 15, -15}, {-160, -40, 10, 30}, {1, 1, 1, 1}};

PartPicture limbPicture(const Segment& s, char letter, int view, int pose, RGB fill, bool hand) {
    PartPicture p;
    Vec end;
    if (view < facingViewer)
        end = turned({0, s.length}, s.sideAngle[pose]);
    else
        end = turned({0, s.length * s.shortening[pose]}, sideOf(letter, view) * s.splay[pose]);
    p.capsule({0, 0}, end, s.radius, fill);
    if (hand)
        p.ellipse(end, 3.8, 3.8, 0, paw);
    p.points = {{0, 0}, end};
    return p;
}

PartPicture footPicture(char letter, int view, int pose, RGB fill) {
    PartPicture p;
    if (view < facingViewer) {
        static constexpr double angles[4] = {15, 0, -20, -40};
        const double a = angles[pose];
        p.capsule(turned({-2, 2.5}, a), turned({9, 2.5}, a), 3.5, fill);
        p.points = {{0, 0}, turned({3, 6}, a)};
    } else {
        static constexpr double lift[4] = {-1, 0, 0, 0};
        const double side = sideOf(letter, view);
        p.ellipse({side, 3 + lift[pose]}, 5, 3.4, 0, fill);
        p.points = {{0, 0}, {side, 6.4 + lift[pose]}};
    }
    return p;
}

PartPicture bodyPicture(int view, int pose, RGB fill) {
    PartPicture p;
    if (view < facingViewer) {
        static constexpr double lean[4] = {14, 6, 0, -8};
        p.ellipse({0, 0}, 11.5, 16, 0, fill);
        p.ellipse({4, 3}, 6, 10, 0, belly, false);
        p.points = {{2, -14}, {-1, 10}, {1, 10}, {3, -8}, {4, -7}, {-10, 8}};
        p.turn({0, 10}, lean[pose]);
    } else {
        static constexpr double rx[4] = {15, 14, 14, 13}, ry[4] = {14, 15, 16, 16};
        const double s = view == facingViewer ? 1 : -1;
        p.ellipse({0, 0}, rx[pose], ry[pose], 0, fill);
        if (view == facingViewer)
            p.ellipse({0, 3}, 8, ry[pose] - 6, 0, belly, false);
        else
            p.ellipse({0, -1}, 2.5, ry[pose] - 5, 0, shaded(fill, 0.8), false);
        p.points = {{0, -ry[pose] + 2}, {6 * s, 10}, {-6 * s, 10}, {11 * s, -8}, {-11 * s, -8}, {0, 8}};
    }
    return p;
}

PartPicture headPicture(int view, int pose, bool eyesClosed, RGB fill) {
    PartPicture p;
    if (view < facingViewer) {
        static constexpr double tilt[4] = {-20, 0, 15, 30};
        p.ellipse({-6, -23}, 3.5, 7.5, 25, fill);
        p.ellipse({-6, -22}, 1.8, 5, 25, innerEar, false);
        p.ellipse({1, -12}, 12.5, 12.5, 0, fill);
        p.ellipse({11, -8}, 6.5, 5, 0, muzzle);
        p.ellipse({16.5, -9}, 1.8, 1.6, 0, nose, false);
        p.capsule({12, -4.5}, {15, -5}, 0.6, nose, false);
        if (eyesClosed) {
            p.capsule({3.5, -14.5}, {9, -14}, 0.8, pupil, false);
        } else {
            p.ellipse({6, -15}, 3.2, 4, 0, eyeWhite, false);
            p.ellipse({7.4, -14.6}, 1.9, 2.2, 0, pupil, false);
        }
        p.points = {{0, 0}, {1, -25}, {1, -25}, {-8, -14}, {10, -14}};
        p.turn({0, -3}, tilt[pose]);
        return p;
    }
    static constexpr double look[4] = {3, 0, -2, -4};
    const double dy = look[pose];
    for (double side : {-1.0, 1.0}) {
        p.ellipse({10 * side, -22}, 4, 7, -20 * side, fill);
        if (view == facingViewer)
            p.ellipse({10 * side, -21}, 2, 4.5, -20 * side, innerEar, false);
    }
    p.ellipse({0, -12}, 13, 12.5, 0, fill);
    if (view == facingViewer) {
        p.ellipse({0, -5.5 + dy}, 7, 5, 0, muzzle, false);
        p.ellipse({0, -7.5 + dy}, 2, 1.6, 0, nose, false);
        p.capsule({-2.5, -3 + dy}, {2.5, -3 + dy}, 0.6, nose, false);
        for (double side : {-1.0, 1.0}) {
            if (eyesClosed) {
                p.capsule({5 * side - 2.5, -13.5 + dy}, {5 * side + 2.5, -13.5 + dy}, 0.8, pupil, false);
            } else {
                p.ellipse({5 * side, -14 + dy}, 3, 3.8, 0, eyeWhite, false);
                p.ellipse({5 * side, -13.5 + dy}, 1.8, 2.1, 0, pupil, false);
            }
        }
    } else {
        p.ellipse({0, -17 - dy / 2}, 5, 5.5, 0, shaded(fill, 0.85), false);
    }
    p.points = {{0, 0}, {0, -25}, {0, -25}, {-10, -14}, {10, -14}};
    return p;
}

PartPicture tailPicture(bool tip, int view, int pose, RGB fill) {
    static constexpr double rootRise[4] = {45, 25, 5, -20}, tipRise[4] = {70, 40, 15, -10};
    static constexpr double rootLean[4] = {35, 25, 15, 5}, tipLean[4] = {50, 35, 20, 10};
    const double length = tip ? 10 : 12, radius = tip ? 3 : 3.5;
    Vec end;
    if (view < facingViewer) {
        const double rise = (tip ? tipRise : rootRise)[pose] * std::numbers::pi / 180;
        end = {-length * std::cos(rise), -length * std::sin(rise)};
    } else {
        const double lean = (tip ? tipLean : rootLean)[pose] * std::numbers::pi / 180;
        end = {length * std::sin(lean), -length * std::cos(lean)};
    }
    PartPicture p;
    p.capsule({0, 0}, end, radius, fill);
    if (tip)
        p.ellipse(end, 4.5, 4.5, 0, tuft);
    p.points = {{0, 0}, end};
    return p;
}

/// The near side of a part in the side views keeps its colour; the far side is in shadow.
RGB viewColour(char letter, int view) {
    const RGB base = nornPartColour(letter);
    const bool limb = letter >= 'c' && letter <= 'l';
    if (!limb || view >= facingViewer)
        return base;
    const bool far = firstLimb(letter) == (view == facingRight);
    return far ? shaded(base, 0.8) : base;
}

PartPicture partPicture(char letter, int view, int pose, bool eyesClosed) {
    // The view facing left is the view facing right mirrored, its shading its own.
    const int drawnView = view == facingLeft ? facingRight : view;
    const RGB fill = viewColour(letter, view);
    PartPicture p;
    switch (letter) {
    case 'a': p = headPicture(drawnView, pose, eyesClosed, fill); break;
    case 'b': p = bodyPicture(drawnView, pose, fill); break;
    case 'c':
    case 'f': p = limbPicture(thigh, letter, drawnView, pose, fill, false); break;
    case 'd':
    case 'g': p = limbPicture(shin, letter, drawnView, pose, fill, false); break;
    case 'e':
    case 'h': p = footPicture(letter, drawnView, pose, fill); break;
    case 'i':
    case 'k': p = limbPicture(upperArm, letter, drawnView, pose, fill, false); break;
    case 'j':
    case 'l': p = limbPicture(lowerArm, letter, drawnView, pose, fill, true); break;
    default: p = tailPicture(letter == 'n', drawnView, pose, fill); break;
    }
    if (view == facingLeft)
        p.mirror();
    return p;
}

} // namespace

RGB nornPartColour(char letter) {
    switch (letter) {
    case 'a': return {240, 196, 96};
    case 'b': return {232, 142, 60};
    case 'c':
    case 'f': return {214, 118, 52};
    case 'd':
    case 'g': return {196, 98, 48};
    case 'e':
    case 'h': return {150, 88, 50};
    case 'i':
    case 'k': return {238, 166, 82};
    case 'j':
    case 'l': return {226, 150, 70};
    case 'm': return {210, 130, 60};
    default: return {186, 106, 52};
    }
}

void writeNornBody(const std::filesystem::path& dataDir) {
    for (char letter = 'a'; letter <= 'n'; letter++) {
        std::vector<Frame16> frames;
        std::vector<std::vector<int>> lines;
        // The head's second set of 16 frames has its eyes closed.
        const int sets = letter == 'a' ? 2 : 1;
        for (int set = 0; set < sets; set++) {
            for (int frame = 0; frame < 16; frame++) {
                DrawnPart drawn = draw(partPicture(letter, frame / 4, frame % 4, set == 1));
                frames.push_back(std::move(drawn.frame));
                if (set == 0)
                    lines.push_back(std::move(drawn.points));
            }
        }
        const std::vector<uint8_t> sprite = c16File(frames);
        for (bool female : {false, true})
            writeFile(dataDir / "Images" / (bodyPartName(letter, "c3", 0, female, 0, 0) + ".c16"), sprite);
        writeAttFile(dataDir, bodyPartName(letter, "c3", 0, false, 0, 0), lines);
    }
}

} // namespace sample
