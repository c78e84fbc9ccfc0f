// Arbitrary bytes as the wiki's page listing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "install/skill.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result =
        tracewell::install::skill_source_from_listing(std::string_view(reinterpret_cast<const char*>(data), size));
    // A success must yield a non-empty source, and a failure must carry a non-empty message. Which
    // of the two happens is not checked.
    if (result && result->empty()) __builtin_trap();
    if (!result && result.error().message.empty()) __builtin_trap();
    return 0;
}
