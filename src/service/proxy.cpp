#include "service/proxy.hpp"

#include <cstdlib>

namespace tracewell::service {

namespace {

// The upper-case variable, or the lower-case one when the upper is unset.
std::string either_case(const EnvLookup& env, const char* upper, const char* lower) {
    if (auto value = env(upper)) return *value;
    return env(lower).value_or(std::string());
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

ProxyChoice choose_proxy(std::string_view scheme, const EnvLookup& env) {
    // In a CGI environment HTTP_PROXY may come from a request header.
    if (env("REQUEST_METHOD")) return {};
    ProxyChoice choice;
    choice.proxy = scheme == "https" ? either_case(env, "HTTPS_PROXY", "https_proxy")
                                     : either_case(env, "HTTP_PROXY", "http_proxy");
    if (choice.proxy.empty()) choice.proxy = either_case(env, "ALL_PROXY", "all_proxy");
    if (!choice.proxy.empty()) choice.no_proxy = either_case(env, "NO_PROXY", "no_proxy");
    return choice;
}

}  // namespace tracewell::service
