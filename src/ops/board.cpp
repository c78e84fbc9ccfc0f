/*
 * Implements the board and schematic commands. Each one POSTs the named design file to a fixed
 * route and hands the answer to an output step. Rule checks go to the report printer, which may
 * summarise them. Exports are written unchanged to a file or to standard output, and the Gerber
 * archive is unpacked into a folder.
 */
#include "ops/board.hpp"

#include "output/sinks.hpp"
#include "output/tarball.hpp"
#include "service/encoding.hpp"
#include "service/http.hpp"

namespace tracewell::ops {

namespace {

using service::post_file_bytes;

Status check(std::string_view route, const cli::CheckArgs& command) {
    auto report = post_file_bytes(route, command.file);
    // post_file_bytes ends the run itself on transport and HTTP errors, so an error returned here
    // comes from reading the file.
    if (!report) return std::move(report.error());
    return output::print_json_pretty_or_write(*report, command.format, command.out);
}

Status export_file(const std::string& route, const cli::Path& file, const std::optional<cli::Path>& out) {
    auto result = post_file_bytes(route, file);
    if (!result) return std::move(result.error());
    return output::write_or_stdout(*result, out);
}

Status export_model(std::string_view route, const cli::ModelExportArgs& command) {
    // The flags become a query such as "?F=a&F=b" after the route; with no flags the route stays
    // unchanged.
    return export_file(std::string(route) + service::flags_to_query_string(command.flags), command.file, command.out);
}

}  // namespace

Status run(const cli::PcbCmd::Drc& command) { return check("/kicad/pcb/drc", command); }

Status run(const cli::PcbExportCmd::Svg& command) {
    // The side value has any "%", space or "/" escaped so it stays one query value.
    return export_file("/kicad/pcb/export/svg?side=" + service::urlencode(command.side), command.file, command.out);
}

Status run(const cli::PcbExportCmd::Gerbers& command) {
    auto archive = post_file_bytes("/kicad/pcb/export/gerbers", command.file);
    if (!archive) return std::move(archive.error());
    // With no output folder given, the archive is unpacked into "gerbers" under the working
    // directory.
    return output::extract_tarball(*archive, command.out.value_or("gerbers"));
}

Status run(const cli::PcbExportCmd::Step& command) { return export_model("/kicad/pcb/export/step", command); }
Status run(const cli::PcbExportCmd::Glb& command) { return export_model("/kicad/pcb/export/glb", command); }
Status run(const cli::PcbExportCmd::GlbZup& command) { return export_model("/kicad/pcb/export/glb-zup", command); }

Status run(const cli::SchCmd::Erc& command) { return check("/kicad/sch/erc", command); }

Status run(const cli::SchExportCmd::Svg& command) {
    return export_file("/kicad/sch/export/svg", command.file, command.out);
}
Status run(const cli::SchExportCmd::Pdf& command) {
    return export_file("/kicad/sch/export/pdf", command.file, command.out);
}
Status run(const cli::SchExportCmd::Bom& command) {
    return export_file("/kicad/sch/export/bom", command.file, command.out);
}

}  // namespace tracewell::ops
