#include "common/error.hpp"

#include <cstring>
#include <cstdio>

namespace tracewell {

Error Error::system(int errnum) {
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* description = strerror_r(errnum, buffer, sizeof buffer);
    return Error{std::string(description) + " (os error " + std::to_string(errnum) + ")", {}};
}

Error Error::with_context(std::string context, Error inner) {
    Error outer{std::move(context), {}};
    outer.causes.reserve(inner.causes.size() + 1);
    outer.causes.push_back(std::move(inner.message));
    for (auto& cause : inner.causes) outer.causes.push_back(std::move(cause));
    return outer;
}

namespace {

// Appends `text`, putting `indent` after every line break inside it so that a
// multi-line cause stays under its own heading.
void append_indented(std::string& out, const std::string& text, const std::string& indent) {
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
}

}  // namespace

std::string render_report(const Error& error) {
    std::string out = error.message;
    if (error.causes.empty()) return out;
    out += "\n\nCaused by:";
    if (error.causes.size() == 1) {
        out += "\n    ";
        append_indented(out, error.causes.front(), "    ");
        return out;
    }
    for (std::size_t i = 0; i < error.causes.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%5zu: ", i);
        out += '\n';
        out += number;
        append_indented(out, error.causes[i], "       ");
    }
    return out;
}

}  // namespace tracewell
