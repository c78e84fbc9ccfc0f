#pragma once
// A small parser for the command tree of grammar.hpp: turns the process
// arguments into matches, or into the text and status that end the run
// (help, version, usage errors).

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/grammar.hpp"

namespace tracewell::cli {

// What the parser found at one level of the tree.
struct Matches {
    std::map<std::string, std::vector<std::string>, std::less<>> values;  // by argument id
    std::string subcommand_name;
    std::unique_ptr<Matches> subcommand;

    // Removes and returns the argument's single value, if it has one.
    std::optional<std::string> take_one(std::string_view id);
    // Removes and returns all of the argument's values, in command-line order.
    std::vector<std::string> take_all(std::string_view id);
};

// The parser's own answer: help, version or a usage error, already rendered.
struct ParseExit {
    std::string text;
    bool to_stdout = false;
    int status = 0;
};

using ParseResult = std::variant<Matches, ParseExit>;

// `args` are the process arguments, the program's path first.
ParseResult parse(const CommandSpec& root, std::span<const std::string> args);

// A usage error rendered against `command` (reached through `path`, the
// command names after the program's own) in the parser's own layout.
std::string render_usage_error(const CommandSpec& command, std::string_view program,
                               std::span<const std::string_view> path, std::string_view message,
                               std::span<const std::string> tips = {});

// The name the program was started as: the last component of argv[0].
std::string program_name(std::string_view argv0);

// Similarity of two names, 0 (nothing alike) to 1 (equal); Jaro's measure.
double similarity(std::string_view a, std::string_view b);

}  // namespace tracewell::cli
