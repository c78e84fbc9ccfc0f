/*
 * Builds the whole command definition the parser reads. Shared argument specs are combined by two
 * helpers into leaves, which take only arguments, and groups, which take only subcommands. The ids
 * here are the strings command.cpp reads by, and the nesting matches its read_level tables. The
 * lookup helpers answer questions about one node's own subcommands and arguments.
 */
#include "cli/grammar.hpp"

#include <algorithm>

namespace tracewell::cli {

namespace {

// The ten argument shapes; each command below lists the ones it takes.
const ArgSpec kFile{.id = "file", .value_name = "FILE", .type = ValueType::Path};
const ArgSpec kLibrary{.id = "library", .value_name = "LIBRARY"};
const ArgSpec kName{.id = "name", .value_name = "NAME"};
const ArgSpec kPath{.id = "path", .value_name = "PATH"};
const ArgSpec kFormat{.id = "format", .kind = ArgKind::Option, .long_name = "format",
                      .value_name = "FORMAT", .default_value = "text"};
const ArgSpec kSide{.id = "side", .kind = ArgKind::Option, .long_name = "side",
                    .value_name = "SIDE", .default_value = "top"};
const ArgSpec kOut{.id = "out", .kind = ArgKind::Option, .long_name = "out",
                   .value_name = "OUT", .type = ValueType::Path};
// The only repeatable argument, given as --flag or -F. The reader collects it as a list under the
// id "flags".
const ArgSpec kFlags{.id = "flags", .kind = ArgKind::Option, .long_name = "flag", .short_name = 'F',
                     .value_name = "FLAGS", .repeatable = true};
// The reader looks switches up by id, so it asks for "skill_only", not the long name "skill-only".
const ArgSpec kSkillOnly{.id = "skill_only", .kind = ArgKind::Switch, .long_name = "skill-only"};
const ArgSpec kCompletionsOnly{.id = "completions_only", .kind = ArgKind::Switch,
                               .long_name = "completions-only"};

// A leaf has arguments and no subcommands; group below is the reverse.
CommandSpec leaf(std::string_view name, std::string_view about, std::vector<ArgSpec> args) {
    return CommandSpec{.name = name, .about = about, .args = std::move(args)};
}

CommandSpec group(std::string_view name, std::string_view about, std::vector<CommandSpec> subcommands) {
    return CommandSpec{.name = name, .about = about, .subcommands = std::move(subcommands)};
}

}  // namespace

// Builds a new tree on each call. The order of subcommands here is the order find_subcommand
// scans.
CommandSpec command_tree() {
    CommandSpec root = group(kProgramName, "Shared headless KiCad CLI — see PLAN Part 29", {
        leaf("health", "GET /health", {}),
        leaf("version", "GET /version", {}),
        leaf("config", "Print the effective service URL (verify env override)", {}),
        group("pcb", "PCB operations (body = `.kicad_pcb` file on disk)", {
            leaf("drc", "POST /kicad/pcb/drc", {kFile, kFormat, kOut}),
            group("export", "POST /kicad/pcb/export/{svg,gerbers,step,glb}", {
                leaf("svg", "", {kFile, kSide, kOut}),
                leaf("gerbers", "", {kFile, kOut}),
                leaf("step", "", {kFile, kOut, kFlags}),
                leaf("glb", "", {kFile, kOut, kFlags}),
                leaf("glb-zup", "GLB with Y-up → Z-up rotation applied (board lies flat, component side up)",
                     {kFile, kOut, kFlags}),
            }),
        }),
        group("sch", "Schematic operations (body = `.kicad_sch` file on disk)", {
            leaf("erc", "POST /kicad/sch/erc", {kFile, kFormat, kOut}),
            group("export", "", {
                leaf("svg", "", {kFile, kOut}),
                leaf("pdf", "", {kFile, kOut}),
                leaf("bom", "", {kFile, kOut}),
            }),
        }),
        group("sym", "Symbol library lookup", {
            leaf("svg", "GET /sym/export/svg/:library/:name", {kLibrary, kName, kOut}),
            leaf("fetch", "GET /symbols/<library>.kicad_sym (raw fetch)", {kLibrary, kOut}),
        }),
        group("fp", "Footprint library lookup", {
            leaf("svg", "GET /fp/export/svg/:library/:name", {kLibrary, kName, kOut}),
            leaf("fetch", "GET /footprints/<library>.pretty/<name>.kicad_mod", {kLibrary, kName, kOut}),
        }),
        group("model", "Download a static model file from kicad-packages3d", {
            leaf("fetch", "GET /models/<path>", {kPath, kOut}),
        }),
        leaf("install",
             "Drop SKILL.md + bash/zsh completions into ~/.claude/skills/ + ~/.bash_completion.d/ "
             "(tool-publisher pattern)",
             {kSkillOnly, kCompletionsOnly}),
    });
    // Set after building, and on the root only; no other node gets a version.
    root.version = kProgramVersion;
    return root;
}

// Returns the first child with exactly that name, or nullptr. The pointer points into subcommands
// and lives as long as this node.
const CommandSpec* CommandSpec::find_subcommand(std::string_view wanted) const {
    auto it = std::find_if(subcommands.begin(), subcommands.end(),
                           [&](const CommandSpec& c) { return c.name == wanted; });
    return it == subcommands.end() ? nullptr : &*it;
}

// Switches count as options too: any argument that is not positional does.
bool CommandSpec::has_options() const {
    return std::any_of(args.begin(), args.end(), [](const ArgSpec& a) { return a.kind != ArgKind::Positional; });
}

// True when at least one argument is positional. An empty argument list gives false for both
// checks.
bool CommandSpec::has_positionals() const {
    return std::any_of(args.begin(), args.end(), [](const ArgSpec& a) { return a.kind == ArgKind::Positional; });
}

}  // namespace tracewell::cli
