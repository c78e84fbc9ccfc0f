/*
 * Tests the command-line grammar in its two steps: parse turns an argument vector into Matches or
 * a ParseExit carrying text, status and target stream, and Cmd::from_matches reads Matches into a
 * nested command value. parse_line runs both steps on a line with a program path prepended, and
 * leaf_of walks the resulting variant tree down to one leaf struct, reporting a test failure when
 * the line lands elsewhere. Cases cover defaults, option placement, repeated flags, usage errors
 * with status 2 on standard error, help and version on standard output, and the reader's own
 * errors on hand-built Matches.
 */
#include "cli/parser.hpp"

#include <gtest/gtest.h>

#include "cli/command.hpp"

namespace tracewell::cli {
namespace {

// The parse of a command line (without the program name): a command value or
// the parser's own answer.
struct Parsed {
    // Set when parsing and reading both succeed.
    std::optional<Cmd> cmd;
    // Set when the parser answered instead; both stay empty after a reader failure.
    std::optional<ParseExit> exit;
};

Parsed parse_line(std::vector<std::string> args) {
    // The program path that parse expects as the first argument; the usage lines checked below
    // name only its last part.
    args.insert(args.begin(), "/usr/local/bin/tracewell");
    auto result = parse(Cli::command(), args);
    if (auto* exit = std::get_if<ParseExit>(&result)) return {std::nullopt, *exit};
    auto command = Cmd::from_matches(std::get<Matches>(result));
    // Input the parser accepted must always be readable, so a reader error here fails the test.
    if (auto* error = std::get_if<ReadError>(&command)) {
        ADD_FAILURE() << "reader failed after a successful parse: " << error->message;
        return {};
    }
    return {std::get<Cmd>(std::move(command)), std::nullopt};
}

// Visits node.value: an alternative of type Leaf is the answer, and one holding a nested `cmd` is
// searched in turn. Returns nullptr when the line parsed into another branch; the pointer refers
// into `node`.
template <class Leaf, class Node>
const Leaf* find_leaf(const Node& node) {
    const Leaf* found = nullptr;
    std::visit(
        [&](const auto& alternative) {
            using A = std::decay_t<decltype(alternative)>;
            // The requires-expression picks out group alternatives without naming each group type.
            if constexpr (std::is_same_v<A, Leaf>) found = &alternative;
            else if constexpr (requires { alternative.cmd.value; }) found = find_leaf<Leaf>(alternative.cmd);
        },
        node.value);
    return found;
}

template <class Leaf>
Leaf leaf_of(std::vector<std::string> args) {
    Parsed parsed = parse_line(args);
    if (!parsed.cmd) {
        ADD_FAILURE() << "no command for this line; parser said: " << (parsed.exit ? parsed.exit->text : "");
        // A default Leaf lets the caller's remaining checks run after the failure has been
        // reported.
        return Leaf{};
    }
    const Leaf* leaf = find_leaf<Leaf>(*parsed.cmd);
    if (leaf == nullptr) {
        ADD_FAILURE() << "parsed into another command";
        return Leaf{};
    }
    // Copied, since the pointer refers into `parsed`, which dies on return.
    return *leaf;
}

// Options may come before or after the positional argument, in both `--format json` and
// `--format=json` form, and `--` ends option parsing, so a dash-leading name is taken as the file.
TEST(CommandGrammar, FillsCheckFieldsWithDefaultsAndOptionsInAnyPosition) {
    auto drc = leaf_of<PcbCmd::Drc>({"pcb", "drc", "board.kicad_pcb"});
    EXPECT_EQ(drc.file, "board.kicad_pcb");
    EXPECT_EQ(drc.format, "text");
    EXPECT_FALSE(drc.out);
    EXPECT_EQ(leaf_of<PcbCmd::Drc>({"pcb", "drc", "--format", "json", "b"}).format, "json");
    EXPECT_EQ(leaf_of<PcbCmd::Drc>({"pcb", "drc", "b", "--format=json"}).format, "json");
    EXPECT_EQ(leaf_of<SchCmd::Erc>({"sch", "erc", "s", "--out", "r.json"}).out, Path("r.json"));
    EXPECT_EQ(leaf_of<PcbCmd::Drc>({"pcb", "drc", "--", "-b.kicad_pcb"}).file, "-b.kicad_pcb");
}

// The side is plain text: empty through `--side=`, and kept whole when it holds a space.
TEST(CommandGrammar, SideIsAnyTextWithTopAsDefault) {
    EXPECT_EQ(leaf_of<PcbExportCmd::Svg>({"pcb", "export", "svg", "b"}).side, "top");
    EXPECT_EQ(leaf_of<PcbExportCmd::Svg>({"pcb", "export", "svg", "b", "--side", "bottom"}).side, "bottom");
    EXPECT_EQ(leaf_of<PcbExportCmd::Svg>({"pcb", "export", "svg", "b", "--side="}).side, "");
    EXPECT_EQ(leaf_of<PcbExportCmd::Svg>({"pcb", "export", "svg", "--side", "B.Cu x", "b"}).side, "B.Cu x");
}

// Each -F or --flag adds one value in order; a value starting with a dash is still taken as a
// value, commas are not split, and the attached form -Fc works.
TEST(CommandGrammar, FlagsCollectEveryValueInOrderWithoutSplitting) {
    EXPECT_EQ(leaf_of<PcbExportCmd::Step>({"pcb", "export", "step", "b", "-F", "a", "--flag=b", "-F", "-x"}).flags,
              (std::vector<std::string>{"a", "b", "-x"}));
    EXPECT_EQ(leaf_of<PcbExportCmd::Glb>({"pcb", "export", "glb", "b", "-F", "a,b", "-Fc", "--flag", "--out"}).flags,
              (std::vector<std::string>{"a,b", "c", "--out"}));
    EXPECT_TRUE(leaf_of<PcbExportCmd::GlbZup>({"pcb", "export", "glb-zup", "b"}).flags.empty());
}

TEST(CommandGrammar, LibraryLookupsTakeTextArguments) {
    // An empty library name is accepted here, unlike the empty <FILE> rejected in the usage-error
    // cases.
    auto sym = leaf_of<SymCmd::Svg>({"sym", "svg", "", "R"});
    EXPECT_EQ(sym.library, "");
    EXPECT_EQ(sym.name, "R");
    EXPECT_EQ(leaf_of<SymCmd::Fetch>({"sym", "fetch", "Device"}).library, "Device");
    auto fp = leaf_of<FpCmd::Fetch>({"fp", "fetch", "Resistor_SMD", "R_0603", "--out", "r.kicad_mod"});
    EXPECT_EQ(fp.name, "R_0603");
    EXPECT_EQ(fp.out, Path("r.kicad_mod"));
    EXPECT_EQ(leaf_of<ModelCmd::Fetch>({"model", "fetch", "dir/part.step"}).path, "dir/part.step");
}

TEST(CommandGrammar, InstallSwitchesAndPlainCommands) {
    // The two install switches may be combined.
    auto both = leaf_of<Cmd::Install>({"install", "--skill-only", "--completions-only"});
    EXPECT_TRUE(both.skill_only && both.completions_only);
    auto none = leaf_of<Cmd::Install>({"install"});
    EXPECT_FALSE(none.skill_only || none.completions_only);
    EXPECT_TRUE(std::holds_alternative<Cmd::Version>(parse_line({"version"}).cmd->value));
    EXPECT_TRUE(std::holds_alternative<Cmd::Config>(parse_line({"config"}).cmd->value));
}

// Every case must end with status 2 on standard error, a first line as listed and the --help hint.
// Among them: options before the subcommand are refused, "-b.kicad_pcb" is read as the short
// option -b, a single-value option may not repeat in any form, --version works only at the root,
// and the prefix "pc" is not expanded.
TEST(CommandGrammar, UsageErrorsGoToStandardErrorWithStatus2) {
    const struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"heal"}, "error: unrecognized subcommand 'heal'"},
        {{"pcb", "export", "gerbers", "b", "-F", "a"}, "error: unexpected argument '-F' found"},
        {{"sch", "export", "svg", "f", "--side", "top"}, "error: unexpected argument '--side' found"},
        {{"sym", "svg", "Lib"}, "error: the following required arguments were not provided:"},
        {{"pcb", "drc", ""}, "error: a value is required for '<FILE>' but none was supplied"},
        {{"pcb", "drc", "b", "--out="}, "error: a value is required for '--out <OUT>' but none was supplied"},
        {{"pcb", "drc", "b", "--out"}, "error: a value is required for '--out <OUT>' but none was supplied"},
        {{"--out", "x", "pcb", "drc", "b"}, "error: unexpected argument '--out' found"},
        {{"pcb", "drc", "a", "b"}, "error: unexpected argument 'b' found"},
        {{"pcb", "drc", "-b.kicad_pcb"}, "error: unexpected argument '-b' found"},
        {{"install", "--skill-only", "--skill-only"}, "error: the argument '--skill-only' cannot be used multiple times"},
        {{"pcb", "drc", "b", "--format", "a", "--format=b"},
         "error: the argument '--format <FORMAT>' cannot be used multiple times"},
        {{"pcb", "--version"}, "error: unexpected argument '--version' found"},
        {{"sym", "svg", "\xFF", "N"}, "error: invalid UTF-8 was detected in one or more arguments"},
        {{"health", "extra"}, "error: unexpected argument 'extra' found"},
        {{"pc"}, "error: unrecognized subcommand 'pc'"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse_line(c.args);
        ASSERT_TRUE(parsed.exit) << c.first_line;
        EXPECT_EQ(parsed.exit->status, 2) << c.first_line;
        EXPECT_FALSE(parsed.exit->to_stdout) << c.first_line;
        // Only up to the first line feed, because later lines vary between cases.
        EXPECT_EQ(parsed.exit->text.substr(0, parsed.exit->text.find('\n')), c.first_line);
        EXPECT_TRUE(parsed.exit->text.ends_with("\n\nFor more information, try '--help'.\n")) << parsed.exit->text;
    }
}

// Full error layout: the error, a tip naming a close match when one exists, the usage of the
// command that failed, then the hint.
TEST(CommandGrammar, UsageErrorNamesTheCommandAndSuggestsNearNames) {
    EXPECT_EQ(parse_line({"heal"}).exit->text,
              "error: unrecognized subcommand 'heal'\n\n"
              "  tip: a similar subcommand exists: 'health'\n\n"
              "Usage: tracewell <COMMAND>\n\n"
              "For more information, try '--help'.\n");
    EXPECT_EQ(parse_line({"sym", "svg", "Lib"}).exit->text,
              "error: the following required arguments were not provided:\n  <NAME>\n\n"
              "Usage: tracewell sym svg [OPTIONS] <LIBRARY> <NAME>\n\n"
              "For more information, try '--help'.\n");
    EXPECT_NE(parse_line({"pcb", "drc", "b", "--fromat", "json"}).exit->text.find("tip: a similar argument exists: '--format'"),
              std::string::npos);
}

// A group given no subcommand prints its own help on standard error with status 2 and no "error:"
// line.
TEST(CommandGrammar, GroupsWithoutSubcommandShowTheirHelpOnStandardError) {
    for (const auto& [args, usage] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, "Usage: tracewell <COMMAND>"},
             {{"pcb"}, "Usage: tracewell pcb <COMMAND>"},
             {{"pcb", "export"}, "Usage: tracewell pcb export <COMMAND>"},
         }) {
        const Parsed parsed = parse_line(args);
        ASSERT_TRUE(parsed.exit);
        EXPECT_EQ(parsed.exit->status, 2);
        EXPECT_FALSE(parsed.exit->to_stdout);
        EXPECT_NE(parsed.exit->text.find(usage + "\n"), std::string::npos) << parsed.exit->text;
        EXPECT_EQ(parsed.exit->text.find("error:"), std::string::npos);
    }
}

// -V equals --version; the `help` subcommand gives the same text as --help at any depth, while
// help for an unknown name is a usage error.
TEST(CommandGrammar, HelpAndVersionGoToStandardOutput) {
    const Parsed version = parse_line({"--version"});
    EXPECT_EQ(version.exit->text, "tracewell 0.0.1\n");
    EXPECT_TRUE(version.exit->to_stdout);
    EXPECT_EQ(version.exit->status, 0);
    EXPECT_EQ(parse_line({"-V"}).exit->text, "tracewell 0.0.1\n");

    const Parsed help = parse_line({"help", "pcb", "export"});
    EXPECT_TRUE(help.exit->to_stdout);
    EXPECT_EQ(help.exit->status, 0);
    EXPECT_EQ(help.exit->text, parse_line({"pcb", "export", "--help"}).exit->text);
    EXPECT_EQ(parse_line({"pcb", "drc", "-h"}).exit->text, parse_line({"pcb", "help", "drc"}).exit->text);
    EXPECT_EQ(parse_line({"help", "nope"}).exit->status, 2);
}

// Options without a description still get their own line, and descriptions are aligned in one
// column.
TEST(CommandGrammar, HelpListsAboutUsageArgumentsAndOptions) {
    EXPECT_EQ(parse_line({"pcb", "export", "step", "--help"}).exit->text,
              "Usage: tracewell pcb export step [OPTIONS] <FILE>\n"
              "\n"
              "Arguments:\n"
              "  <FILE>\n"
              "\n"
              "Options:\n"
              "      --out <OUT>\n"
              "  -F, --flag <FLAGS>\n"
              "  -h, --help          Print help\n");
}

// Subcommands appear in declaration order, with the generated help entry last.
TEST(CommandGrammar, GroupHelpListsSubcommandsInOrderThenHelp) {
    EXPECT_EQ(parse_line({"sch", "export", "--help"}).exit->text,
              "Usage: tracewell sch export <COMMAND>\n"
              "\n"
              "Commands:\n"
              "  svg\n"
              "  pdf\n"
              "  bom\n"
              "  help  Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Options:\n"
              "  -h, --help  Print help\n");
    const std::string root = parse_line({"--help"}).exit->text;
    EXPECT_TRUE(root.starts_with("Shared headless KiCad CLI — see PLAN Part 29\n\nUsage: tracewell <COMMAND>\n"));
    EXPECT_NE(root.find("  -V, --version  Print version\n"), std::string::npos);
}

// The reader checks Matches itself: no subcommand, an unknown subcommand name, and a missing
// required argument each give their own message.
TEST(CommandReader, RejectsMatchesThatDoNotFitTheGrammar) {
    Matches empty;
    EXPECT_EQ(std::get<ReadError>(Cmd::from_matches(empty)).message,
              "a subcommand is required but one was not provided");

    Matches unknown;
    unknown.subcommand_name = "bogus";
    unknown.subcommand = std::make_unique<Matches>();
    EXPECT_EQ(std::get<ReadError>(Cmd::from_matches(unknown)).message, "the subcommand 'bogus' wasn't recognized");

    Matches model;
    model.subcommand_name = "fetch";
    model.subcommand = std::make_unique<Matches>();
    EXPECT_EQ(std::get<ReadError>(ModelCmd::from_matches(model)).message,
              "the following required argument was not provided: path");
}

}  // namespace
}  // namespace tracewell::cli
