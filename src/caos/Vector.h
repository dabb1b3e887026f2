// A 2-D vector of the CAOS vector commands and values.
#pragma once

#include <cmath>

template <typename T>
struct Vector {
    T x{}, y{};

    Vector() = default;
    Vector(T x, T y) : x(x), y(y) {}

    /// Computed in the vector's own precision, so a float vector has a float magnitude.
    T getMagnitude() const { return std::sqrt(x * x + y * y); }
    bool operator==(const Vector& other) const { return x == other.x && y == other.y; }
    Vector operator+(const Vector& o) const { return Vector(x + o.x, y + o.y); }
    Vector operator-(const Vector& o) const { return Vector(x - o.x, y - o.y); }
    Vector operator*(T s) const { return Vector(x * s, y * s); }
    Vector operator/(T s) const { return Vector(x / s, y / s); }
};
