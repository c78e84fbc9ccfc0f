/*
 * Delivers response bytes either to a named file, with a size note on standard error, or to
 * standard output. A check report with no path and a format other than json is replaced by its
 * summary when it parses.
 */
#include "output/sinks.hpp"

#include <unistd.h>

#include "common/files.hpp"
#include "common/text.hpp"
#include "output/report.hpp"

namespace tracewell::output {

namespace {

Status write_stdout(std::string_view bytes) {
    if (auto written = write_all(STDOUT_FILENO, bytes); !written) {
        // Errors are tagged "stdout". Because SIGPIPE is ignored, a closed pipe shows up here as a
        // write error.
        return Error::with_context("stdout", std::move(written.error()));
    }
    return Ok{};
}

}  // namespace

Status write_or_stdout(std::string_view bytes, const OptionalPath& path) {
    if (!path) return write_stdout(bytes);
    if (auto written = write_file(*path, bytes); !written) {
        return Error::with_context("write " + display(*path), std::move(written.error()));
    }
    write_stderr("→ " + display(*path) + " (" + std::to_string(bytes.size()) + " bytes)\n");
    return Ok{};
}

Status print_json_pretty_or_write(std::string_view bytes, std::string_view format, const OptionalPath& path) {
    if (format == "json" || path) return write_or_stdout(bytes, path);
    const std::optional<std::string> summary = summarize_check_report(bytes);
    return write_stdout(summary ? std::string_view(*summary) : bytes);
}

}  // namespace tracewell::output
