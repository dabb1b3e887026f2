// The exception family's base: message ownership, copies and reports.
#include "fileformats/creaturesException.h"

#include <gtest/gtest.h>

#include <optional>

// Checks what creaturesException does with its message: a string comes back unchanged from what
// and describe, a literal is kept as a pointer, and a copy reports itself on stderr.
TEST(CreaturesException, DescribeIsExactlyTheMessage) {
    creaturesException e(std::string("no such file"));
    EXPECT_STREQ(e.what(), "no such file");
    EXPECT_EQ(e.describe(), "no such file");
}

TEST(CreaturesException, LiteralConstructorKeepsThePointer) {
    static const char literal[] = "fixed text";
    creaturesException e(literal);
    // For two char pointers EXPECT_EQ compares the addresses, not the text.
    EXPECT_EQ(e.what(), literal);
}

TEST(CreaturesException, CopyAnnouncesItselfAndOwnsItsText) {
    std::optional<creaturesException> original(std::in_place, std::string("copied text"));
    testing::internal::CaptureStderr();
    creaturesException copy(*original);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "QA: creaturesException copy constructor called.\n");
    // The source is destroyed first, so the copy can't depend on its buffer.
    original.reset();
    EXPECT_STREQ(copy.what(), "copied text");
}

TEST(CreaturesException, CatchingByReferenceNeverCopies) {
    // Catching by value would copy and print the notice.
    testing::internal::CaptureStderr();
    try {
        throw catalogueException(std::string("bad tag"));
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "bad tag");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
