// The two route encoders: what they write decodes back to the input, and the
// characters that would change a route's structure never appear unescaped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service/encoding.hpp"

namespace {

// Traps on a '%' that lacks two characters after it. Each complete escape becomes the byte of its
// two hex digits, so "%2F" gives '/'.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) __builtin_trap();
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string segment = tracewell::service::urlencode(input);
    // The segment must hold no space or slash, and it must decode back to the exact input.
    if (segment.find_first_of(" /") != std::string::npos) __builtin_trap();
    if (percent_decode(segment) != input) __builtin_trap();

    std::vector<std::string> flags;
    std::string current;
    // Splits the input at each newline: "a\nb" gives two flags, "a\n" gives "a" and an empty flag,
    // and empty input gives none.
    for (char c : input) {
        if (c == '\n') {
            flags.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!input.empty()) flags.push_back(current);
    const std::string query = tracewell::service::flags_to_query_string(flags);
    if (flags.empty() != query.empty()) __builtin_trap();
    if (query.empty()) return 0;
    // A non-empty query must start with '?' and hold no space. Each pair must be "F=" plus an
    // encoded flag with no further '=', decoding to that flag in order.
    if (query.front() != '?' || query.find(' ') != std::string::npos) __builtin_trap();
    std::size_t index = 0, start = 1;
    while (true) {
        const std::size_t end = query.find('&', start);
        // On the last pair end is npos, so the length wraps around and substr takes the rest.
        const std::string_view pair = std::string_view(query).substr(start, end - start);
        if (!pair.starts_with("F=") || pair.find('=', 2) != std::string_view::npos) __builtin_trap();
        if (index >= flags.size() || percent_decode(pair.substr(2)) != flags[index]) __builtin_trap();
        ++index;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (index != flags.size()) __builtin_trap();
    return 0;
}
