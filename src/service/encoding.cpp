#include "service/encoding.hpp"

namespace tracewell::service {

namespace {

// Escapes the characters of `escaped` in one pass. Since "%" is always among
// them, this equals the whole-text replacement passes done "%" first.
std::string escape(std::string_view value, std::string_view escaped) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (escaped.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

}  // namespace

std::string urlencode(std::string_view value) { return escape(value, "% /"); }

std::string flags_to_query_string(const std::vector<std::string>& flags) {
    std::string query;
    for (const std::string& flag : flags) {
        query += query.empty() ? "?F=" : "&F=";
        query += escape(flag, "%&= ");
    }
    return query;
}

}  // namespace tracewell::service
