/*
 * Checks choose_proxy against a table of environments, each row giving the scheme asked for, the
 * variables set, and the proxy and no_proxy values expected, with empty meaning none.
 */
#include "service/proxy.hpp"

#include <gtest/gtest.h>
#include <map>

namespace tracewell::service {
namespace {

// Wraps a map as an EnvLookup that yields nullopt for any name not in the map, so each row
// controls exactly which variables exist.
EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// By the rows: upper-case names win over lower-case ones, a scheme's own variable wins over
// ALL_PROXY, HTTP_PROXY is not used for https, NO_PROXY wins over no_proxy, and with
// REQUEST_METHOD set no proxy is chosen.
TEST(ProxyChoice, FollowsTheEnvironmentRules) {
    const struct {
        std::map<std::string, std::string> env;
        std::string scheme;
        std::string proxy;
        std::string no_proxy;
    } cases[] = {
        {{}, "http", "", ""},
        {{{"HTTP_PROXY", "http://up:1"}}, "http", "http://up:1", ""},
        {{{"HTTP_PROXY", "http://up:1"}}, "https", "", ""},
        {{{"http_proxy", "http://low:1"}}, "http", "http://low:1", ""},
        {{{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}}, "http", "http://up:1", ""},
        {{{"HTTPS_PROXY", "http://s:1"}, {"HTTP_PROXY", "http://p:1"}}, "https", "http://s:1", ""},
        {{{"https_proxy", "http://s:1"}}, "https", "http://s:1", ""},
        {{{"ALL_PROXY", "socks5://a:1"}}, "https", "socks5://a:1", ""},
        {{{"all_proxy", "socks5://a:1"}, {"HTTP_PROXY", "http://p:1"}}, "http", "http://p:1", ""},
        {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "127.0.0.1,.local"}}, "http", "http://p:1", "127.0.0.1,.local"},
        {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", "x"}}, "http", "http://p:1", "x"},
        {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "a"}, {"no_proxy", "b"}}, "http", "http://p:1", "a"},
        {{{"HTTP_PROXY", "http://p:1"}, {"ALL_PROXY", "http://a:1"}, {"REQUEST_METHOD", "GET"}}, "http", "", ""},
    };
    for (const auto& c : cases) {
        const ProxyChoice choice = choose_proxy(c.scheme, env_of(c.env));
        // The scheme and variable count in the message point to the failing row.
        EXPECT_EQ(choice.proxy, c.proxy) << c.scheme << " " << c.env.size();
        EXPECT_EQ(choice.no_proxy, c.no_proxy) << c.scheme << " " << c.env.size();
    }
}

}  // namespace
}  // namespace tracewell::service
