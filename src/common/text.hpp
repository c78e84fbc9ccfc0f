#pragma once
// UTF-8 helpers for text that comes from outside: arguments, environment,
// response bodies.

#include <filesystem>
#include <string>
#include <string_view>

namespace tracewell {

bool is_valid_utf8(std::string_view bytes);

// `bytes` decoded as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as the user gave it, made printable.
std::string display(const std::filesystem::path& path);

}  // namespace tracewell
