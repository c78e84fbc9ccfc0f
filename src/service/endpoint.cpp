/*
 * Chooses the service base URL, from an environment variable or the built-in production URL, and
 * prints it for the config command with any password hidden.
 */
#include "service/endpoint.hpp"

#include <cstdlib>
#include <optional>
#include <unistd.h>

#include "build_config.hpp"
#include "common/files.hpp"
#include "common/text.hpp"

namespace tracewell::service {

namespace {

std::optional<std::string> override_url() {
    const char* value = std::getenv("KICAD_SERVICE_API");
    // A value that is not valid UTF-8 is treated as unset, so the built-in URL is used.
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string base_url() {
    std::string url = override_url().value_or(std::string(build::kProductionUrl));
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string mask_password(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const std::size_t authority_start = scheme_end + 3;
    const std::size_t authority_end = std::min(url.find_first_of("/?#", authority_start), url.size());
    const std::size_t at = url.rfind('@', authority_end - 1);
    if (at == std::string_view::npos || at < authority_start) return std::string(url);
    const std::size_t colon = url.find(':', authority_start);
    // A colon that appears only after the "@" belongs to the port, not a password, so the URL is
    // returned unchanged.
    if (colon == std::string_view::npos || colon > at) return std::string(url);
    return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

Status run_config() {
    const bool overridden = override_url().has_value();
    // The source line shows whether the variable was used, and the last line always shows the
    // built-in URL.
    const std::string report = "url       : " + mask_password(base_url()) + "\n" +
                               "source    : " + (overridden ? "KICAD_SERVICE_API env" : "compile-time baked-in URL") +
                               "\n" + "prod bake : " + std::string(build::kProductionUrl) + "\n";
    if (auto written = write_all(STDOUT_FILENO, report); !written) {
        return Error::with_context("stdout", std::move(written.error()));
    }
    return Ok{};
}

}  // namespace tracewell::service
