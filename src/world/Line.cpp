// Points and straight segments: construction, evaluation and intersection.
#include "world/Line.h"

#include <cmath>
#include <iostream>
#include <utility>

// Sorts a segment into upright, level or sloped and stores its slope and intercepts, which the
// later queries branch on and reuse. The ends are ordered by x here, and the x range test relies
// on that. From (10, 0) to (0, 5) the segment is kept as (0, 5) to (10, 0), with slope -0.5, yi 5
// and xi 10. Nothing recomputes these values if start or end is assigned afterwards.
Line::Line(Point a, Point b) {
    if (a.x > b.x)
        std::swap(a, b);
    start = a;
    end = b;
    if (start.x == end.x) {
        type = VERT;
        xi = start.x;
    } else if (start.y != end.y) {
        type = NORMAL;
        // The slope is worked out in single precision, as the stored walls always were.
        float m = (end.y - start.y) / (end.x - start.x);
        slope = m;
        yi = start.y - start.x * slope;
        xi = -yi / slope;
    } else {
        type = HORIZ;
        slope = 0;
        yi = start.y;
    }
}

Point Line::pointAtX(float x) const {
    if (type != NORMAL)
        return Point(x, start.y);
    // Measured from start rather than from yi, so x equal to start.x gives back exactly start.y.
    return Point(x, static_cast<float>((x - start.x) * slope + start.y));
}

bool Line::containsY(float y) const {
    // The ends are ordered by x only, so start.y may be the larger one and the bounds then swap.
    if (start.y <= end.y)
        return start.y <= y && y <= end.y;
    return end.y <= y && y <= start.y;
}

bool Line::containsPoint(Point p) const {
    // The tolerance applies across the line, not along it: a level wall from (0, 10) to (20, 10)
    // holds (20, 10.9) but not (20.5, 10). For sloped lines it is measured vertically.
    switch (type) {
    case VERT: return std::fabs(start.x - p.x) < 1 && containsY(p.y);
    case HORIZ: return containsX(p.x) && std::fabs(start.y - p.y) < 1;
    case NORMAL: return containsX(p.x) && std::fabs(pointAtX(p.x).y - p.y) < 1;
    }
    return false;
}

std::optional<Point> Line::intersect(const Line& other) const {
    if (type == other.type && type != NORMAL)
        return std::nullopt; // two level or two upright lines are parallel
    // The other line is not sloped here, so this recurses only once.
    if (type == NORMAL && other.type != NORMAL)
        return other.intersect(*this);

    if (type == HORIZ && other.type == VERT) {
        if (other.containsY(start.y) && containsX(other.start.x))
            return Point(other.start.x, start.y);
        return std::nullopt;
    }
    if (type == VERT && other.type == HORIZ) {
        if (other.containsX(start.x) && containsY(other.start.y))
            return Point(start.x, other.start.y);
        return std::nullopt;
    }
    if (type == HORIZ) { // the other line is sloped
        double x = (start.y - other.yi) / other.slope;
        if (containsX(x) && other.containsX(x))
            return Point(static_cast<float>(x), start.y);
        return std::nullopt;
    }
    if (type == VERT) { // the other line is sloped
        if (!other.containsX(start.x))
            return std::nullopt;
        float y = static_cast<float>((start.x - other.start.x) * other.slope + other.start.y);
        if (containsY(y))
            return Point(start.x, y);
        return std::nullopt;
    }
    // Both sloped.
    if (slope == other.slope)
        return std::nullopt;
    // Equates both line equations: y = x and y = -x + 10 give (0 - 10) / (-1 - 1) = 5.
    double x = (yi - other.yi) / (other.slope - slope);
    if (containsX(x) && other.containsX(x))
        return Point(static_cast<float>(x), static_cast<float>(slope * x + yi));
    return std::nullopt;
}

void Line::dump() const {
    std::cout << "pst = (" << start.x << "," << start.y << ") end=(" << end.x << "," << end.y << ")\n";
    std::cout << "xi = " << xi << " yi = " << yi << " m=" << slope << "\n";
    std::cout << "type = ";
    switch (type) {
    case NORMAL: std::cout << "NORMAL"; break;
    case HORIZ: std::cout << "HORIZ"; break;
    case VERT: std::cout << "VERT"; break;
    default: std::cout << "?? (" << static_cast<int>(type) << ")"; break;
    }
    std::cout << "\n";
}
