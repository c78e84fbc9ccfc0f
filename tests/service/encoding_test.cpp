#include "service/encoding.hpp"

#include <gtest/gtest.h>

namespace tracewell::service {
namespace {

TEST(Urlencode, EscapesOnlyPercentSpaceAndSlash) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"100%", "100%25"},
        {"a%2Fb", "a%252Fb"},
        {"a b/c", "a%20b%2Fc"},
        {"?#&=+", "?#&=+"},
        {"R\xC3\xA9sistance\t", "R\xC3\xA9sistance\t"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(urlencode(input), expected) << input;
}

TEST(FlagsToQueryString, OnePairPerValueWithItsOwnEscapes) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{""}, "?F="},
        {{"", ""}, "?F=&F="},
        {{"a b", "x=1&y"}, "?F=a%20b&F=x%3D1%26y"},
        {{"a/b", "50%"}, "?F=a/b&F=50%25"},
        {{"b", "a", "b"}, "?F=b&F=a&F=b"},
    };
    for (const auto& [flags, expected] : cases) EXPECT_EQ(flags_to_query_string(flags), expected) << expected;
}

}  // namespace
}  // namespace tracewell::service
