#pragma once

namespace tracewell {

// The whole life of one process: parse, run one command, report. Returns
// the exit status.
int run(int argc, char** argv);

}  // namespace tracewell
