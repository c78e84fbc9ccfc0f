// Arbitrary bytes as a check report.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/report.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto summary =
        tracewell::output::summarize_check_report(std::string_view(reinterpret_cast<const char*>(data), size));
    // Input with no summary is accepted. Any summary produced must begin with "errors: " and end
    // with a newline.
    if (summary && (!summary->starts_with("errors: ") || !summary->ends_with("\n"))) __builtin_trap();
    return 0;
}
