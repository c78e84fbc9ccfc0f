#pragma once
// The proxy for a request, worked out from the environment. The HTTP library
// is handed the result explicitly so that its own lookup (which, for one,
// ignores an upper-case HTTP_PROXY) never decides.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tracewell::service {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_env(const char* name);

struct ProxyChoice {
    std::string proxy;     // empty: connect directly
    std::string no_proxy;  // hosts and addresses that go direct
};

// For a request URL of `scheme` ("http" or "https").
ProxyChoice choose_proxy(std::string_view scheme, const EnvLookup& env = process_env);

}  // namespace tracewell::service
