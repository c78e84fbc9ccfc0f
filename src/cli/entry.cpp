/*
 * Runs one command line end to end: parse it, read the matches into a Cmd, dispatch that, and turn
 * each stage's failure into an exit status.
 */
#include "cli/entry.hpp"

#include <unistd.h>

#include "cli/command.hpp"
#include "cli/dispatch.hpp"
#include "cli/parser.hpp"
#include "common/files.hpp"

namespace tracewell {

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    auto parsed = cli::parse(cli::Cli::command(), args);
    // For help, version or a parse error, the parser chooses the stream and the status.
    if (auto* exit = std::get_if<cli::ParseExit>(&parsed)) {
        (void)write_all(exit->to_stdout ? STDOUT_FILENO : STDERR_FILENO, exit->text);
        return exit->status;
    }

    auto command = cli::Cmd::from_matches(std::get<cli::Matches>(parsed));
    // A reader error prints as a usage error and exits 2; a failed operation below exits 1.
    if (auto* error = std::get_if<cli::ReadError>(&command)) {
        const std::string program = cli::program_name(args.empty() ? std::string() : args.front());
        write_stderr(cli::render_usage_error(cli::Cli::command(), program, {}, error->message));
        return 2;
    }
    const cli::Cli cli{std::move(std::get<cli::Cmd>(command))};

    if (auto result = cli::dispatch(cli.cmd); !result) {
        write_stderr("Error: " + render_report(result.error()) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace tracewell
