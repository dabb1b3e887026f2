// The report of a CAOS error: the excerpt window and the caret line.
#include "caos/caosException.h"
#include "caos/caosScript.h"

#include <gtest/gtest.h>

namespace {
// A script whose source is `length` characters; token 0 is `offset` - 1 characters long
// (plus its blank), so token 1 starts at `offset`.
std::shared_ptr<script> scriptWithToken(int textLength, int offset, int tokenLength) {
    auto s = std::make_shared<script>(nullptr, "test.cos");
    std::string text;
    // The characters run from '!' to 'z' and then repeat, 90 to a cycle, with no blank among them.
    // Neighbouring positions differ, so an excerpt shifted by one character no longer matches.
    for (int i = 0; i < textLength; i++)
        text += static_cast<char>('!' + i % 90);
    *s->code = text;
    s->tokenInfo = std::make_shared<std::vector<tokenLocation>>();
    // For offset 100 the filler token is 99 characters long, and its blank brings the next token
    // to position 100. For offset 0 there is no filler, so the token under test becomes token 0.
    if (offset > 0)
        s->tokenInfo->push_back({static_cast<uint16_t>(offset - 1), 1});
    s->tokenInfo->push_back({static_cast<uint16_t>(tokenLength), 7});
    return s;
}

std::string report(std::shared_ptr<script> s, int position) {
    caosException e(std::string("boom"));
    e.trace(std::move(s), position);
    return e.describe();
}

// Both ends are inclusive, hence the + 1: 69 to 139 gives 71 characters.
std::string slice(const std::shared_ptr<script>& s, int from, int to) {
    return s->code->substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
}
} // namespace

TEST(CaosExceptionReport, WithoutScript) {
    caosException e("boom");
    EXPECT_EQ(e.describe(), "boom\nSource information unavailable.\n");
}

// The token table has two entries, so index 5 lies past its end and is reported like -1: the file
// name, but no line and no excerpt.
TEST(CaosExceptionReport, WithoutPosition) {
    auto s = scriptWithToken(200, 100, 4);
    EXPECT_EQ(report(s, -1), "boom\nin file test.cos\n");
    EXPECT_EQ(report(s, 5), "boom\nin file test.cos\n");
}

TEST(CaosExceptionReport, ExcerptWindows) {
    struct Case {
        int textLength, offset, tokenLength;
        bool leading, closing;
        // The blanks before the carets include the leading "...": a token at 100 in a window from
        // 69 needs 3 + 31 = 34. With their dots the first three excerpts are 77 columns wide,
        // while the last shows all 80 characters of its token.
        int from, to, blanks;
    };
    const Case cases[] = {
        {200, 100, 4, true, true, 69, 139, 34},  // room on both sides
        {200, 10, 4, false, true, 0, 73, 10},    // near the start
        {120, 100, 4, true, false, 46, 119, 57}, // near the end
        {300, 100, 80, true, true, 100, 179, 3}, // a token longer than the window: no context
    };
    for (const auto& c : cases) {
        auto s = scriptWithToken(c.textLength, c.offset, c.tokenLength);
        int position = c.offset > 0 ? 1 : 0;
        std::string expected = "boom\nin file test.cos near line 7:\n" + std::string(c.leading ? "..." : "") +
                               slice(s, c.from, c.to) + (c.closing ? "..." : "") + "\n" +
                               std::string(static_cast<size_t>(c.blanks), ' ') +
                               std::string(static_cast<size_t>(c.tokenLength), '^') + "\n";
        EXPECT_EQ(report(s, position), expected) << c.textLength << " " << c.offset;
    }
}

// The token would cover positions 48 to 51 of a text that ends at 49. The line number is still
// reported, but the excerpt and carets are dropped.
TEST(CaosExceptionReport, TokenPastTheTextDegrades) {
    auto s = scriptWithToken(50, 48, 4);
    EXPECT_EQ(report(s, 1), "boom\nin file test.cos near line 7\n");
}

TEST(CaosExceptionReport, CopiesShareTheScript) {
    auto s = scriptWithToken(200, 100, 4);
    caosException e("boom");
    e.trace(s, 1);
    // The copy constructor writes a notice to stderr, so the capture has to start before the copy
    // is made.
    testing::internal::CaptureStderr();
    caosException copy(e);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QA: creaturesException copy constructor called.\n");
    EXPECT_EQ(copy.getScript(), s);
    EXPECT_EQ(copy.getPosition(), 1);
    EXPECT_EQ(copy.describe(), e.describe());
}

TEST(CaosAssertions, NameConditionAndOperand) {
    try {
        caos_assert(1 + 1 == 3);
        FAIL();
    } catch (caosException& e) {
        // Only the first 39 characters are compared, which leaves the rest of the location out of
        // the test.
        EXPECT_EQ(std::string(e.what()).substr(0, 39), "1 + 1 == 3 thrown from caosException.cp");
    }
    // The argument is vm.targ but the message says targ, so the operand is named without its "vm."
    // prefix.
    struct {
        AgentRef targ;
    } vm;
    try {
        valid_agent(vm.targ);
        FAIL();
    } catch (invalidAgentException& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 47), "Invalid agent handle: targ thrown from caosExce");
    }
}
