#pragma once

#include "cli/command.hpp"
#include "common/error.hpp"

namespace tracewell::cli {

// Runs the one operation that belongs to `command`.
Status dispatch(const Cmd& command);

}  // namespace tracewell::cli
