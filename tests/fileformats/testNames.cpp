// The helper that names the rows of the parameter tables: valid, readable and unique names.
#include "support/testNames.h"

#include <gtest/gtest.h>

using testsupport::testName;
using testsupport::uniqueTestNames;

TEST(TestNames, KeepLettersAndDigitsAndJoinEverythingElseWithOneUnderscore) {
    EXPECT_EQ(testName("words are lower-cased"), "words_are_lower_cased");
    EXPECT_EQ(testName("C1/C2 bracket string"), "C1_C2_bracket_string");
    // Separators at either end vanish and ")+[" becomes one underscore.
    EXPECT_EQ(testName("  (x)+[1] "), "x_1");
    EXPECT_EQ(testName("snake_case"), "snake_case");
    // Bytes outside ASCII count as separators, so both accented letters drop out.
    EXPECT_EQ(testName("\xc3\xa9t\xc3\xa9 9"), "t_9");
    // GoogleTest refuses an empty name.
    EXPECT_EQ(testName(""), "row");
    EXPECT_EQ(testName("*?"), "row");
}

// Traced in order: "a-b" becomes a_b_2, so the row literally called "a_b_2" finds its name taken
// and becomes a_b_2_2. "a.b" finds 2 in use and gets 3.
TEST(TestNames, RepeatsGetTheFirstFreeNumberInTableOrder) {
    EXPECT_EQ(uniqueTestNames({"a b", "a-b", "a_b_2", "c", "a.b"}),
              (std::vector<std::string>{"a_b", "a_b_2", "a_b_2_2", "c", "a_b_3"}));
    EXPECT_EQ(uniqueTestNames({"", "!", "row"}), (std::vector<std::string>{"row", "row_2", "row_3"}));
    EXPECT_TRUE(uniqueTestNames({}).empty());
}

TEST(TestNames, AGeneratorNamesEachRowByItsIndexInTheTable) {
    struct Row {
        const char* name;
    };
    const Row rows[] = {{"first row"}, {"second"}, {"first-row"}};
    auto byName = testsupport::rowNames(rows);
    // The index picks the name, and numbering follows the table: row 2 is the repeat even when
    // asked for first.
    EXPECT_EQ(byName(testing::TestParamInfo<Row>(rows[2], 2)), "first_row_2");
    EXPECT_EQ(byName(testing::TestParamInfo<Row>(rows[0], 0)), "first_row");
    // Names made by a callback are numbered too: lengths 9, 6 and 9 give "9", "6" and "9_2".
    auto byLength =
        testsupport::rowNames(rows, [](const Row& r) { return std::to_string(std::string(r.name).size()); });
    EXPECT_EQ(byLength(testing::TestParamInfo<Row>(rows[1], 1)), "6");
    EXPECT_EQ(byLength(testing::TestParamInfo<Row>(rows[2], 2)), "9_2");
}
