/*
 * Checks lossy_utf8 and is_valid_utf8 together against one table of well-formed and malformed byte
 * strings.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

namespace tracewell {
namespace {

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpartOnce) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                      // truncated sequence: one replacement
        {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong: every byte on its own
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"", ""},
    };
    // A case counts as valid exactly when lossy conversion leaves it unchanged, so the same table
    // drives both functions; the empty string is valid and maps to itself.
    for (const auto& c : cases) {
        EXPECT_EQ(lossy_utf8(c.input), c.expected) << c.input;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

}  // namespace
}  // namespace tracewell
