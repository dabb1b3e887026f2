// Segments: kinds, evaluation, point tests and intersections.
#include "world/Line.h"

#include <gtest/gtest.h>

namespace {

// Ends are swapped only when the first has the larger x, so start.x <= end.x holds for each line
// here. The single point (4,4) has equal x and equal y and still counts as VERT, so equal x
// decides before equal y.
TEST(Line, ordersItsEndsAndTellsItsKind) {
    Line level(Point(10, 5), Point(0, 5));
    EXPECT_EQ(level.start, Point(0, 5));
    EXPECT_EQ(level.end, Point(10, 5));
    EXPECT_EQ(level.type, Line::HORIZ);
    EXPECT_EQ(level.yi, 5);
    EXPECT_EQ(level.slope, 0);

    Line upright(Point(3, 9), Point(3, 0));
    EXPECT_EQ(upright.type, Line::VERT);
    EXPECT_EQ(upright.xi, 3);
    EXPECT_EQ(upright.start, Point(3, 9)); // equal x: the order given is kept

    EXPECT_EQ(Line(Point(4, 4), Point(4, 4)).type, Line::VERT);

    Line sloped(Point(10, 20), Point(0, 0));
    EXPECT_EQ(sloped.type, Line::NORMAL);
    EXPECT_EQ(sloped.start, Point(0, 0));
    EXPECT_DOUBLE_EQ(sloped.slope, 2);
    EXPECT_DOUBLE_EQ(sloped.yi, 0);

    // The slope is (4 - 0) / (4 - 2) = 2, so yi is 0 - 2 * 2 = -4, and xi is the x at which y
    // becomes 0.
    Line offset(Point(2, 0), Point(4, 4)); // y = 2x - 4
    EXPECT_DOUBLE_EQ(offset.yi, -4);
    EXPECT_DOUBLE_EQ(offset.xi, 2);
}

// The quotient is rounded to a float and then widened, giving about 0.33333334 where a double
// division gives 0.33333333. The comparison is exact, so working in double would change the result
// and fail here.
TEST(Line, slopeIsWorkedOutInSinglePrecision) {
    Line l(Point(0, 0), Point(3, 1));
    EXPECT_EQ(l.slope, static_cast<double>(1.0f / 3.0f));
    EXPECT_NE(l.slope, 1.0 / 3.0);
}

// At x 5 the sloped line gives 10 + 2 * 5 = 20. An upright line has no single y for an x, so the
// start's y, 9, comes back along with the x asked for, even though 50 is far from the line.
TEST(Line, pointAtXFollowsTheLineOrGivesTheStartY) {
    Line sloped(Point(0, 10), Point(10, 30));
    EXPECT_EQ(sloped.pointAtX(5), Point(5, 20));
    EXPECT_EQ(sloped.pointAtX(-5), Point(-5, 0)); // the extension beyond the ends
    EXPECT_EQ(Line(Point(0, 7), Point(10, 7)).pointAtX(100), Point(100, 7));
    EXPECT_EQ(Line(Point(3, 9), Point(3, 1)).pointAtX(50), Point(50, 9));
}

// The allowance applies across the line only: at x 0.9 the upright line still holds the point,
// while y 10.5 is past its end and fails. It is strict, so a distance of exactly 1 is outside. For
// the diagonal it is measured in y: at x 5 the line is at 5, so 5.5 passes and 6 does not.
TEST(Line, containsPointAllowsLessThanOneUnit) {
    struct Case {
        Line line;
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {Line(Point(0, 0), Point(0, 10)), Point(0.9f, 5), true},
        {Line(Point(0, 0), Point(0, 10)), Point(1, 5), false},
        {Line(Point(0, 10), Point(0, 0)), Point(0, 10), true}, // either order of the ends
        {Line(Point(0, 0), Point(0, 10)), Point(0, 10.5f), false},
        {Line(Point(0, 5), Point(10, 5)), Point(10, 5.9f), true},
        {Line(Point(0, 5), Point(10, 5)), Point(10.1f, 5), false},
        {Line(Point(0, 5), Point(10, 5)), Point(5, 4), false},
        {Line(Point(0, 0), Point(10, 10)), Point(5, 5.5f), true},
        {Line(Point(0, 0), Point(10, 10)), Point(5, 6), false},
        {Line(Point(0, 0), Point(10, 10)), Point(-0.5f, -0.5f), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
}

// Mixed kinds are tried in both orders, since either line may be the one asked. The last case
// solves x = 10 - x / 2, giving 20 / 3 for both coordinates. The line from (20,10) to (30,0) would
// meet the diagonal's extension at (15,15), which is on neither segment.
TEST(Line, intersectionsOfEveryPairOfKinds) {
    struct Case {
        Line a, b;
        std::optional<Point> expected;
    };
    const Line level(Point(0, 5), Point(10, 5));
    const Line upright(Point(4, 0), Point(4, 10));
    const Line diagonal(Point(0, 0), Point(10, 10));
    const Case cases[] = {
        {level, Line(Point(0, 6), Point(10, 6)), std::nullopt},
        {upright, Line(Point(5, 0), Point(5, 10)), std::nullopt},
        {level, upright, Point(4, 5)},
        {upright, level, Point(4, 5)},
        {level, Line(Point(4, 6), Point(4, 10)), std::nullopt}, // upright line ends below
        {level, Line(Point(11, 0), Point(11, 10)), std::nullopt},
        {level, Line(Point(10, 0), Point(10, 5)), Point(10, 5)}, // ends touch: included
        {level, diagonal, Point(5, 5)},
        {diagonal, level, Point(5, 5)},
        {Line(Point(6, 5), Point(10, 5)), diagonal, std::nullopt}, // beyond the level line's start
        {upright, diagonal, Point(4, 4)},
        {diagonal, upright, Point(4, 4)},
        {Line(Point(4, 6), Point(4, 10)), diagonal, std::nullopt}, // y outside the upright line
        {Line(Point(11, 0), Point(11, 20)), diagonal, std::nullopt},
        {diagonal, Line(Point(0, 10), Point(10, 0)), Point(5, 5)},
        {diagonal, Line(Point(0, 1), Point(10, 11)), std::nullopt},  // parallel
        {diagonal, Line(Point(20, 10), Point(30, 0)), std::nullopt}, // crossing beyond the ends
        {diagonal, Line(Point(0, 10), Point(10, 5)), Point(20.f / 3, 20.f / 3)},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        auto got = cases[i].a.intersect(cases[i].b);
        // This has to be an ASSERT: it leaves the test on a mismatch, so the expected point is
        // never read when there is none.
        ASSERT_EQ(got.has_value(), cases[i].expected.has_value()) << "case " << i;
        if (got) {
            EXPECT_NEAR(got->x, cases[i].expected->x, 1e-4) << "case " << i;
            EXPECT_NEAR(got->y, cases[i].expected->y, 1e-4) << "case " << i;
        }
    }
}

// The text is compared whole, so the uneven spacing around the equals signs counts too.
TEST(Line, dumpWritesTheFields) {
    testing::internal::CaptureStdout();
    Line(Point(0, 5), Point(10, 5)).dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pst = (0,5) end=(10,5)\nxi = 0 yi = 5 m=0\ntype = HORIZ\n");
}

} // namespace
