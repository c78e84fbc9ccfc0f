#pragma once
// Fitting command-line values into routes. Each escapes a small fixed set of
// characters and leaves everything else alone; the two sets differ.

#include <string>
#include <string_view>
#include <vector>

namespace tracewell::service {

// One path segment or query value: "%", space and "/" escaped.
std::string urlencode(std::string_view value);

// The export flags as "?F=a&F=b" ("%", "&", "=" and space escaped in each
// value), or the empty text when there are none.
std::string flags_to_query_string(const std::vector<std::string>& flags);

}  // namespace tracewell::service
