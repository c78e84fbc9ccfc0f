#pragma once
// The short summary of a rule-check report.

#include <optional>
#include <string>
#include <string_view>

namespace tracewell::output {

// "errors: {}  warnings: {}  total: {}" and up to 20 finding lines, or
// nothing when `report` is not one JSON document.
std::optional<std::string> summarize_check_report(std::string_view report);

}  // namespace tracewell::output
