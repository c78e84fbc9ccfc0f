#pragma once
// Where response bytes end up: a named file, or standard output.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/error.hpp"

namespace tracewell::output {

using OptionalPath = std::optional<std::filesystem::path>;

// The bytes, unchanged, into `path` (with a "→ {} ({} bytes)" note on
// standard error) or onto standard output.
Status write_or_stdout(std::string_view bytes, const OptionalPath& path);

// A check report: raw when `format` is "json" or a path is given, else the
// summary of report.hpp (or the raw bytes when they are not JSON).
Status print_json_pretty_or_write(std::string_view bytes, std::string_view format, const OptionalPath& path);

}  // namespace tracewell::output
