#pragma once

#include <string_view>

#include "common/error.hpp"

namespace tracewell::install {

// The bash completion script, always the same.
extern const std::string_view kCompletionScript;

// Writes the script to <home>/.bash_completion.d/tracewell.
Status install_completions(std::string_view home);

}  // namespace tracewell::install
