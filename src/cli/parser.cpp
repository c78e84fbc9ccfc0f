/*
 * Turns the process arguments into a chain of Matches by walking the CommandSpec tree. run
 * consumes one token per group level, creates a child Matches and follows it down, and parse_leaf
 * then fills the leaf's values by argument id. Help, version or any usage error stops the walk as
 * a ParseExit that carries rendered text, the stream choice and status 0 or 2. path_ collects the
 * subcommand names taken so far, so each help text and usage line names the full command.
 * similarity drives closest_name, which supplies the "a similar ... exists" tips.
 */
#include "cli/parser.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace tracewell::cli {

namespace {

// Shared by the synthetic "help" row in a group's command list and by the help of the help
// pseudo-command itself.
constexpr std::string_view kHelpAbout = "Print this message or the help of the given subcommand(s)";

struct Row {
    std::string left;
    std::string right;
};

// Rows with their right-hand texts lined up two spaces after the longest left text.
std::string render_section(std::string_view heading, const std::vector<Row>& rows) {
    std::size_t width = 0;
    for (const Row& row : rows) width = std::max(width, row.left.size());
    std::string out = std::string(heading) + ":\n";
    for (const Row& row : rows) {
        std::string line = "  " + row.left;
        if (!row.right.empty()) line += std::string(width - row.left.size() + 2, ' ') + row.right;
        out += line + "\n";
    }
    return out;
}

// How an argument is named in messages: "<FILE>", "--out <OUT>", "--skill-only".
std::string arg_display(const ArgSpec& arg) {
    // A Switch breaks out of the switch statement and is rendered by the return after it, as "--"
    // plus the long name with no value placeholder.
    switch (arg.kind) {
        case ArgKind::Positional: return "<" + std::string(arg.value_name) + ">";
        case ArgKind::Option: return "--" + std::string(arg.long_name) + " <" + std::string(arg.value_name) + ">";
        case ArgKind::Switch: break;
    }
    return "--" + std::string(arg.long_name);
}

// Program name followed by each name in path, space-separated; an empty path yields just the
// program name.
std::string command_path(std::string_view program, std::span<const std::string_view> path) {
    std::string out(program);
    for (std::string_view name : path) (out += ' ') += name;
    return out;
}

// A group's usage is only the path plus " <COMMAND>". A leaf adds " [OPTIONS]" when has_options
// reports true, then its positionals in declaration order.
std::string usage_line(const CommandSpec& command, std::string_view program,
                       std::span<const std::string_view> path) {
    std::string out = command_path(program, path);
    if (command.is_group()) return out + " <COMMAND>";
    if (command.has_options()) out += " [OPTIONS]";
    for (const ArgSpec& arg : command.args) {
        if (arg.kind == ArgKind::Positional) out += " " + arg_display(arg);
    }
    return out;
}

// Sections appear in a fixed order: about text (if any), usage, Commands (groups only, with "help"
// appended last), Arguments (only when there are positionals), then Options. Options is always
// printed, because "-h, --help" is appended to it and "-V, --version" follows when the command has
// a version.
std::string render_help(const CommandSpec& command, std::string_view program,
                        std::span<const std::string_view> path) {
    std::string out;
    if (!command.about.empty()) out += std::string(command.about) + "\n\n";
    out += "Usage: " + usage_line(command, program, path) + "\n";

    if (command.is_group()) {
        std::vector<Row> rows;
        for (const CommandSpec& sub : command.subcommands) rows.push_back({std::string(sub.name), std::string(sub.about)});
        rows.push_back({"help", std::string(kHelpAbout)});
        out += "\n" + render_section("Commands", rows);
    }
    std::vector<Row> positionals, options;
    for (const ArgSpec& arg : command.args) {
        if (arg.kind == ArgKind::Positional) {
            positionals.push_back({arg_display(arg), ""});
            continue;
        }
        // Without a short name the four spaces take the place of "-F, ", so every long name starts
        // in the same column.
        std::string left = arg.short_name ? std::string("-") + arg.short_name + ", " : std::string("    ");
        left += arg_display(arg);
        // Only a default value fills the right column; arguments have no description text of their
        // own.
        std::string right = arg.default_value ? "[default: " + std::string(*arg.default_value) + "]" : "";
        options.push_back({std::move(left), std::move(right)});
    }
    options.push_back({"-h, --help", "Print help"});
    if (!command.version.empty()) options.push_back({"-V, --version", "Print version"});
    if (!positionals.empty()) out += "\n" + render_section("Arguments", positionals);
    out += "\n" + render_section("Options", options);
    return out;
}

// The help of "help" itself, shown for "help help": the usage path gets "help" appended, and it
// documents that help takes any number of command names.
std::string render_help_of_help(std::string_view program, std::span<const std::string_view> path) {
    std::vector<std::string_view> help_path(path.begin(), path.end());
    help_path.push_back("help");
    return std::string(kHelpAbout) + "\n\nUsage: " + command_path(program, help_path) + " [COMMAND]...\n\n" +
           render_section("Arguments", {{"[COMMAND]...", "Print help for the subcommand(s)"}}) + "\n" +
           render_section("Options", {{"-h, --help", "Print help"}});
}

// The known name closest to `typed`, when one is close enough to be a likely typo.
std::optional<std::string_view> closest_name(std::string_view typed, const std::vector<std::string_view>& known) {
    std::optional<std::string_view> best;
    // A candidate must beat 0.7 strictly, and later names must beat the best so far strictly, so
    // on a tie the earlier name in known wins. An empty known list gives nullopt.
    double best_score = 0.7;
    for (std::string_view name : known) {
        const double score = similarity(typed, name);
        if (score > best_score) {
            best_score = score;
            best = name;
        }
    }
    return best;
}

// pos_ indexes the next token of args_, which the caller owns and must keep alive. path_ holds
// views of names inside the CommandSpec tree, so that tree must outlive any rendering done here.
class Parser {
public:
    Parser(std::string program, std::span<const std::string> args) : program_(std::move(program)), args_(args) {}

    // Each group level accepts exactly one token. The token may be help or version, or a
    // subcommand name; anything else ends the run with an error. "help" is checked only after
    // find_subcommand fails, so a real subcommand with that name would take precedence.
    ParseResult run(const CommandSpec& root) {
        Matches top;
        Matches* matches = &top;
        const CommandSpec* command = &root;
        // Index 0 is the program's path, so parsing starts at the first real argument.
        pos_ = 1;
        while (command->is_group()) {
            // A group called with no subcommand prints its help to stderr with status 2, unlike an
            // explicit -h, which goes to stdout with status 0.
            if (pos_ >= args_.size()) return ParseExit{render_help(*command, program_, path_), false, 2};
            const std::string& token = args_[pos_++];
            if (token == "-h" || token == "--help") return help(*command);
            if (!command->version.empty() && (token == "-V" || token == "--version")) {
                return ParseExit{std::string(kProgramName) + " " + std::string(command->version) + "\n", true, 0};
            }
            if (token == "--") {
                if (pos_ >= args_.size()) return ParseExit{render_help(*command, program_, path_), false, 2};
                // A group takes no values, so whatever follows "--" is reported as unexpected.
                return unexpected_argument(*command, args_[pos_]);
            }
            // The size check leaves a lone "-" to the subcommand lookup, where it fails as an
            // unrecognized subcommand.
            if (token.size() > 1 && token[0] == '-') return unknown_flag(*command, token);
            const CommandSpec* sub = command->find_subcommand(token);
            if (sub == nullptr) {
                if (token == "help") return help_subcommand(*command);
                return unrecognized_subcommand(*command, token);
            }
            // The child Matches is owned by its parent, so returning top returns the whole chain
            // down to the leaf.
            matches->subcommand_name = token;
            matches->subcommand = std::make_unique<Matches>();
            matches = matches->subcommand.get();
            path_.push_back(sub->name);
            command = sub;
        }
        if (auto exit = parse_leaf(*command, *matches)) return std::move(*exit);
        return top;
    }

private:
    // Positionals are filled in declaration order. The first "--" ends option parsing; after it
    // every token, including "-h" and any later "--", is taken as a positional. Once all tokens
    // are used, every missing positional is listed in one error. Absent arguments then get their
    // default, and absent switches get "false". An absent argument with neither a default nor
    // switch kind gets no entry at all.
    std::optional<ParseExit> parse_leaf(const CommandSpec& command, Matches& matches) {
        std::vector<const ArgSpec*> positionals;
        for (const ArgSpec& arg : command.args) {
            if (arg.kind == ArgKind::Positional) positionals.push_back(&arg);
        }
        std::size_t next_positional = 0;
        bool options_ended = false;
        while (pos_ < args_.size()) {
            const std::string& token = args_[pos_++];
            if (!options_ended && token == "--") {
                options_ended = true;
                continue;
            }
            // Tokens are handled left to right, so an error in an earlier token is reported even
            // when "-h" comes later.
            if (!options_ended && (token == "-h" || token == "--help")) return help(command);
            if (!options_ended && token.starts_with("--")) {
                if (auto exit = parse_long(command, matches, token)) return exit;
                continue;
            }
            if (!options_ended && token.size() > 1 && token[0] == '-') {
                if (auto exit = parse_short(command, matches, token)) return exit;
                continue;
            }
            // Every positional is single-valued, so one token too many is an error rather than
            // being collected.
            if (next_positional >= positionals.size()) return unexpected_argument(command, token);
            if (auto exit = store(command, matches, *positionals[next_positional++], token)) return exit;
        }
        if (next_positional < positionals.size()) {
            std::string message = "the following required arguments were not provided:";
            for (std::size_t i = next_positional; i < positionals.size(); ++i) {
                message += "\n  " + arg_display(*positionals[i]);
            }
            return usage_error(command, message);
        }
        for (const ArgSpec& arg : command.args) {
            // The map's transparent comparator lets the string_view id be looked up without
            // building a std::string.
            if (matches.values.contains(arg.id)) continue;
            if (arg.default_value) matches.values[std::string(arg.id)] = {std::string(*arg.default_value)};
            if (arg.kind == ArgKind::Switch) matches.values[std::string(arg.id)] = {"false"};
        }
        return std::nullopt;
    }

    // "--name=value" is split at the first "=", so "--out=a=b" gives name "out" and value "a=b".
    // The candidate loop does not break, so if two arguments share a long name, the last declared
    // one wins. Switches store "true" and refuse an inline value. Options take the inline value,
    // or else the next token through take_option_value.
    std::optional<ParseExit> parse_long(const CommandSpec& command, Matches& matches, const std::string& token) {
        const std::size_t equals = token.find('=');
        // For "--out=x" equals is 5, so the name is the 3 characters from index 2: "out".
        const std::string name = token.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::optional<std::string> inline_value;
        if (equals != std::string::npos) inline_value = token.substr(equals + 1);

        const ArgSpec* arg = nullptr;
        for (const ArgSpec& candidate : command.args) {
            if (candidate.kind != ArgKind::Positional && candidate.long_name == name) arg = &candidate;
        }
        // The value part is dropped, so both the message and the suggestion search see only
        // "--name".
        if (arg == nullptr) return unknown_flag(command, "--" + name);
        if (arg->kind == ArgKind::Switch) {
            if (inline_value) {
                return usage_error(command, "unexpected value '" + lossy_utf8(*inline_value) + "' for '" +
                                                arg_display(*arg) + "' found; no more were expected");
            }
            return store(command, matches, *arg, "true");
        }
        if (!inline_value) inline_value = take_option_value(*arg);
        if (!inline_value) return missing_value(command, *arg);
        return store(command, matches, *arg, *inline_value);
    }

    // Only the character after the dash selects the argument, so letters are not bundled: in "-Fa"
    // the "a" is F's value. Any token whose second character is 'h' requests help, whatever
    // follows.
    std::optional<ParseExit> parse_short(const CommandSpec& command, Matches& matches, const std::string& token) {
        const char letter = token[1];
        if (letter == 'h') return help(command);
        const ArgSpec* arg = nullptr;
        for (const ArgSpec& candidate : command.args) {
            if (candidate.short_name != 0 && candidate.short_name == letter) arg = &candidate;
        }
        // Only the dash and the letter are echoed: "-Qxyz" is reported as "-Q".
        if (arg == nullptr) return unknown_flag(command, token.substr(0, 2));
        // The value may be attached ("-Fa", "-F=a") or be the next argument.
        std::optional<std::string> value;
        // "-F=" yields an empty value, which store rejects for a Path argument.
        if (token.size() > 2) value = token.substr(token[2] == '=' ? 3 : 2);
        else value = take_option_value(*arg);
        if (!value) return missing_value(command, *arg);
        return store(command, matches, *arg, *value);
    }

    // The next argument as an option's value. It is refused when it looks
    // like an option itself, unless the option accepts such values.
    std::optional<std::string> take_option_value(const ArgSpec& arg) {
        if (pos_ >= args_.size()) return std::nullopt;
        const std::string& next = args_[pos_];
        // pos_ advances only when the token is accepted. For "--out -x" with a non-repeatable
        // option this returns nullopt, and the caller reports a missing value. A lone "-" is still
        // accepted, since the check needs more than one character.
        if (!arg.repeatable && next.size() > 1 && next[0] == '-') return std::nullopt;
        ++pos_;
        return next;
    }

    std::optional<ParseExit> store(const CommandSpec& command, Matches& matches, const ArgSpec& arg,
                                   const std::string& value) {
        // Path values are checked only for emptiness, not for UTF-8; Text values are checked only
        // for UTF-8.
        if (arg.type == ValueType::Path && value.empty()) return missing_value(command, arg);
        if (arg.type == ValueType::Text && !is_valid_utf8(value)) {
            return usage_error(command, "invalid UTF-8 was detected in one or more arguments");
        }
        auto& values = matches.values[std::string(arg.id)];
        // A repeatable argument appends each value in command-line order; a second value for any
        // other argument is an error.
        if (!values.empty() && !arg.repeatable) {
            return usage_error(command, "the argument '" + arg_display(arg) + "' cannot be used multiple times");
        }
        values.push_back(value);
        return std::nullopt;
    }

    // Renders with the current path_, so help requested at a nested command shows its full usage
    // path.
    ParseExit help(const CommandSpec& command) const {
        return ParseExit{render_help(command, program_, path_), true, 0};
    }

    // `help [COMMAND]...`: the help of the command the names lead to.
    ParseExit help_subcommand(const CommandSpec& group) {
        // Each name found extends path_ and descends one level. "help" at a group that has no such
        // subcommand yields the help-of-help text. A name after a leaf is looked up in its empty
        // subcommand list and reported as unrecognized against that leaf. With no names left, the
        // help of the last command reached goes to stdout with status 0.
        const CommandSpec* target = &group;
        while (pos_ < args_.size()) {
            const std::string& name = args_[pos_++];
            const CommandSpec* sub = target->find_subcommand(name);
            if (sub == nullptr && name == "help" && target->is_group()) {
                return ParseExit{render_help_of_help(program_, path_), true, 0};
            }
            if (sub == nullptr) return unrecognized_subcommand(*target, name);
            path_.push_back(sub->name);
            target = sub;
        }
        return help(*target);
    }

    ParseExit unrecognized_subcommand(const CommandSpec& command, const std::string& token) const {
        std::vector<std::string_view> known;
        for (const CommandSpec& sub : command.subcommands) known.push_back(sub.name);
        // "help" is a candidate only at groups, matching where run and help_subcommand accept it.
        if (command.is_group()) known.push_back("help");
        std::vector<std::string> tips;
        if (auto name = closest_name(token, known)) {
            tips.push_back("a similar subcommand exists: '" + std::string(*name) + "'");
        }
        return usage_error(command, "unrecognized subcommand '" + lossy_utf8(token) + "'", tips);
    }

    ParseExit unknown_flag(const CommandSpec& command, const std::string& flag) const {
        std::vector<std::string> tips;
        // Suggestions are only sought for long flags. The candidates include "help", plus
        // "version" when this command carries a version, since both are accepted without being in
        // args.
        if (flag.starts_with("--")) {
            std::vector<std::string_view> known;
            for (const ArgSpec& arg : command.args) {
                if (arg.kind != ArgKind::Positional) known.push_back(arg.long_name);
            }
            known.push_back("help");
            if (!command.version.empty()) known.push_back("version");
            if (auto name = closest_name(std::string_view(flag).substr(2), known)) {
                tips.push_back("a similar argument exists: '--" + std::string(*name) + "'");
            }
        }
        // Without a suggestion, a command that takes positionals gets a tip to pass the text after
        // "--", where parse_leaf stops treating it as a flag.
        if (tips.empty() && command.has_positionals()) {
            const std::string shown = lossy_utf8(flag);
            tips.push_back("to pass '" + shown + "' as a value, use '-- " + shown + "'");
        }
        return usage_error(command, "unexpected argument '" + lossy_utf8(flag) + "' found", tips);
    }

    ParseExit unexpected_argument(const CommandSpec& command, const std::string& token) const {
        return usage_error(command, "unexpected argument '" + lossy_utf8(token) + "' found");
    }

    ParseExit missing_value(const CommandSpec& command, const ArgSpec& arg) const {
        return usage_error(command, "a value is required for '" + arg_display(arg) + "' but none was supplied");
    }

    ParseExit usage_error(const CommandSpec& command, const std::string& message,
                          const std::vector<std::string>& tips = {}) const {
        // Every usage error goes to stderr with status 2.
        return ParseExit{render_usage_error(command, program_, path_, message, tips), false, 2};
    }

    std::string program_;
    std::span<const std::string> args_;
    // Reset to 1 by run, so a Parser can be run again from the start.
    std::size_t pos_ = 1;
    std::vector<std::string_view> path_;
};

}  // namespace

// Returns the first value only. The entry is erased, so a second call for the same id returns
// nullopt; an entry with no values is left in place.
std::optional<std::string> Matches::take_one(std::string_view id) {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    std::string value = std::move(it->second.front());
    values.erase(it);
    return value;
}

// Moves the whole vector out and erases the entry; an unknown id gives an empty vector.
std::vector<std::string> Matches::take_all(std::string_view id) {
    auto it = values.find(id);
    if (it == values.end()) return {};
    std::vector<std::string> all = std::move(it->second);
    values.erase(it);
    return all;
}

ParseResult parse(const CommandSpec& root, std::span<const std::string> args) {
    // With no arguments at all, program_name receives an empty view and falls back to
    // kProgramName.
    return Parser(program_name(args.empty() ? std::string_view() : std::string_view(args.front())), args).run(root);
}

std::string render_usage_error(const CommandSpec& command, std::string_view program,
                               std::span<const std::string_view> path, std::string_view message,
                               std::span<const std::string> tips) {
    std::string out = "error: " + std::string(message) + "\n";
    // Only the first tip is preceded by a blank line. With tips "a" and "b" the text is "error:
    // m", blank, "  tip: a", "  tip: b", blank, then the usage line and the --help hint.
    for (std::size_t i = 0; i < tips.size(); ++i) out += (i == 0 ? "\n  tip: " : "  tip: ") + tips[i] + "\n";
    out += "\nUsage: " + usage_line(command, program, path) + "\n\nFor more information, try '--help'.\n";
    return out;
}

std::string program_name(std::string_view argv0) {
    // Example: "./bin/x" gives "x". A path ending in "/" leaves an empty base, which, like invalid
    // UTF-8, falls back to kProgramName.
    const std::size_t slash = argv0.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
    if (base.empty() || !is_valid_utf8(base)) return std::string(kProgramName);
    return std::string(base);
}

// Characters match when they are equal and within `window` positions of each other, each character
// of b being used at most once. For "stat" and "start", window = 5 / 2 - 1 = 1, and all 4 letters
// of "stat" match in order, so the score is (4/4 + 4/5 + (4 - 0)/4) / 3 ≈ 0.93. Strings of length
// 2 or 3 get window 0, so only same-position letters match.
double similarity(std::string_view a, std::string_view b) {
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    const std::size_t window = std::max<std::size_t>(std::max(a.size(), b.size()) / 2, 1) - 1;
    std::vector<bool> a_matched(a.size()), b_matched(b.size());
    std::size_t matches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t lo = i > window ? i - window : 0;
        const std::size_t hi = std::min(i + window + 1, b.size());
        for (std::size_t j = lo; j < hi; ++j) {
            if (!b_matched[j] && a[i] == b[j]) {
                a_matched[i] = b_matched[j] = true;
                ++matches;
                break;
            }
        }
    }
    if (matches == 0) return 0.0;
    // Walks the matched characters of a and of b in order and counts positions where they differ.
    // For "abcd" and "abdc", all 4 match, and c/d differ twice, so the score is (1 + 1 + (4 -
    // 1)/4) / 3 ≈ 0.92.
    std::size_t transpositions = 0, j = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!a_matched[i]) continue;
        while (!b_matched[j]) ++j;
        if (a[i] != b[j]) ++transpositions;
        ++j;
    }
    const double m = static_cast<double>(matches);
    return (m / a.size() + m / b.size() + (m - transpositions / 2.0) / m) / 3.0;
}

}  // namespace tracewell::cli
