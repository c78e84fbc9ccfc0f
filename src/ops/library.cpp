/*
 * Implements the library lookups. Each builds a route from the command's names, sends one GET
 * through get_bytes, and writes the answer unchanged to a file or to standard output.
 */
#include "ops/library.hpp"

#include "output/sinks.hpp"
#include "service/encoding.hpp"
#include "service/http.hpp"

namespace tracewell::ops {

namespace {

using service::urlencode;

Status fetch(const std::string& route, const std::optional<cli::Path>& out) {
    auto body = service::get_bytes(route);
    if (!body) return std::move(body.error());
    return output::write_or_stdout(*body, out);
}

}  // namespace

std::string model_route(std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    return "/models/" + std::string(path);
}

Status run(const cli::SymCmd::Svg& command) {
    // Library and name are escaped separately, so a "/" inside either cannot add a path segment.
    return fetch("/sym/export/svg/" + urlencode(command.library) + "/" + urlencode(command.name), command.out);
}

Status run(const cli::SymCmd::Fetch& command) {
    return fetch("/symbols/" + urlencode(command.library) + ".kicad_sym", command.out);
}

Status run(const cli::FpCmd::Svg& command) {
    return fetch("/fp/export/svg/" + urlencode(command.library) + "/" + urlencode(command.name), command.out);
}

Status run(const cli::FpCmd::Fetch& command) {
    return fetch("/footprints/" + urlencode(command.library) + ".pretty/" + urlencode(command.name) + ".kicad_mod",
                 command.out);
}

Status run(const cli::ModelCmd::Fetch& command) { return fetch(model_route(command.path), command.out); }

}  // namespace tracewell::ops
