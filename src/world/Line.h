// Points and straight segments: the geometry of room walls, movement and sight.
#pragma once

#include <optional>

struct Point {
    float x = 0, y = 0;

    Point() = default;
    Point(float x, float y) : x(x), y(y) {}
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
};

/// A segment between two points; `start` is always the end with the smaller x.
class Line {
public:
    /// NORMAL lines are sloped, HORIZ ones level, VERT ones upright (or of zero length).
    enum lineType { NORMAL = 0, HORIZ = 1, VERT = 2 };

    Line() : Line(Point(), Point()) {}
    Line(Point a, Point b);

    Point start, end;
    /// NORMAL: x where the line crosses y = 0; VERT: the line's x.
    double xi = 0;
    /// NORMAL: y where the line crosses x = 0; HORIZ: the line's y.
    double yi = 0;
    /// dy/dx of NORMAL lines, 0 otherwise.
    double slope = 0;
    lineType type = VERT;

    /// The point of the line's extension at x; level and upright lines give start.y.
    Point pointAtX(float x) const;
    /// Whether y lies between the ends' y values, both included.
    bool containsY(float y) const;
    /// Whether p lies on the segment, allowing it to be less than one unit off.
    bool containsPoint(Point p) const;
    /// Where the two segments cross, both ends included; none for parallel lines.
    std::optional<Point> intersect(const Line& other) const;
    /// Writes the line's fields to standard output.
    void dump() const;

private:
    bool containsX(double x) const { return start.x <= x && x <= end.x; }
};
