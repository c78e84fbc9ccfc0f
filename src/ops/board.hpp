#pragma once
// The `pcb` and `sch` commands: upload the design file, deliver the answer.

#include "cli/command.hpp"
#include "common/error.hpp"

namespace tracewell::ops {

Status run(const cli::PcbCmd::Drc& command);
Status run(const cli::PcbExportCmd::Svg& command);
Status run(const cli::PcbExportCmd::Gerbers& command);
Status run(const cli::PcbExportCmd::Step& command);
Status run(const cli::PcbExportCmd::Glb& command);
Status run(const cli::PcbExportCmd::GlbZup& command);
Status run(const cli::SchCmd::Erc& command);
Status run(const cli::SchExportCmd::Svg& command);
Status run(const cli::SchExportCmd::Pdf& command);
Status run(const cli::SchExportCmd::Bom& command);

}  // namespace tracewell::ops
