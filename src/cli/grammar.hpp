#pragma once
// The command tree as data: every command, its about text and its arguments.
// The parser, the help texts and the suggestions for mistyped names all read
// this one description.

#include <optional>
#include <string_view>
#include <vector>

namespace tracewell::cli {

enum class ArgKind { Positional, Option, Switch };
enum class ValueType { Path, Text };  // a path must not be empty; a text must be UTF-8

struct ArgSpec {
    std::string_view id;          // field name in the command value
    ArgKind kind = ArgKind::Positional;
    std::string_view long_name;   // options and switches: typed as "--long_name"
    char short_name = 0;          // typed as "-F"
    std::string_view value_name;  // "FILE", "OUT", …
    ValueType type = ValueType::Text;
    std::optional<std::string_view> default_value;
    bool repeatable = false;      // collects every occurrence; its values may begin with "-"
};

struct CommandSpec {
    std::string_view name;
    std::string_view about;  // empty: the command has no about text
    std::vector<ArgSpec> args;
    std::vector<CommandSpec> subcommands;
    std::string_view version;  // only the root has one

    bool is_group() const { return !subcommands.empty(); }
    const CommandSpec* find_subcommand(std::string_view name) const;
    bool has_options() const;
    bool has_positionals() const;
};

// The whole tree, rooted at `tracewell`.
CommandSpec command_tree();

inline constexpr std::string_view kProgramName = "tracewell";
inline constexpr std::string_view kProgramVersion = "0.0.1";

}  // namespace tracewell::cli
