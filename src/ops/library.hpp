#pragma once
// The `sym`, `fp` and `model` lookups: one GET, the answer delivered unchanged.

#include "cli/command.hpp"
#include "common/error.hpp"

namespace tracewell::ops {

Status run(const cli::SymCmd::Svg& command);
Status run(const cli::SymCmd::Fetch& command);
Status run(const cli::FpCmd::Svg& command);
Status run(const cli::FpCmd::Fetch& command);
Status run(const cli::ModelCmd::Fetch& command);

// "/models/" and `path` without its leading slashes, nothing encoded.
std::string model_route(std::string_view path);

}  // namespace tracewell::ops
