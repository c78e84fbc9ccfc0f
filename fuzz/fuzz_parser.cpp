// Arbitrary argument vectors (NUL-separated) through the parser and the
// reader. A command line the parser accepts must always read into a Cmd.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "cli/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"tracewell"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) args.push_back(current);

    auto parsed = tracewell::cli::parse(tracewell::cli::Cli::command(), args);
    if (auto* exit = std::get_if<tracewell::cli::ParseExit>(&parsed)) {
        if (exit->text.empty() || (exit->status != 0 && exit->status != 2)) __builtin_trap();
        return 0;
    }
    auto command = tracewell::cli::Cmd::from_matches(std::get<tracewell::cli::Matches>(parsed));
    if (std::holds_alternative<tracewell::cli::ReadError>(command)) __builtin_trap();
    return 0;
}
