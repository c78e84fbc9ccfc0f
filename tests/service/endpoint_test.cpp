// The `config` command, and where every request goes.

#include <gtest/gtest.h>

#include "process.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

std::string config_report(std::optional<std::string> override_value) {
    const RunResult result = run_tracewell({"config"}, {.env = {{"KICAD_SERVICE_API", override_value}}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    return result.out;
}

TEST(Config, ReportsTheUrlInEffectAndWhereItCameFrom) {
    const std::string prod = TRACEWELL_TEST_PROD_URL;
    const std::string env = "source    : KICAD_SERVICE_API env\n";
    const std::string baked = "source    : compile-time baked-in URL\n";
    const std::string tail = "prod bake : " + prod + "\n";
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "url       : " + prod + "\n" + baked + tail},
        {"http://h:9//", "url       : http://h:9\n" + env + tail},
        {"", "url       : \n" + env + tail},
        {"///", "url       : \n" + env + tail},
        {" http://h/api ", "url       :  http://h/api \n" + env + tail},
        {"\xFF\xFE", "url       : " + prod + "\n" + baked + tail},
        {"https://user:secret@h.example/", "url       : https://user:***@h.example\n" + env + tail},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(config_report(value), expected);
}

TEST(Config, MakesNoRequest) {
    TestServer server([](const Request&) { return Reply::ok("up"); });
    EXPECT_EQ(run_tracewell({"config"}, {.env = {{"KICAD_SERVICE_API", server.url()},
                                                 {"HTTP_PROXY", server.url()}}}).status, 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST(BaseUrl, RoutesGoBelowAPathPrefix) {
    TestServer server([](const Request&) { return Reply::ok("up"); });
    const RunResult result = run_tracewell({"health"}, {.env = {{"KICAD_SERVICE_API", server.url() + "/api/v2//"}}});
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/api/v2/health");
}

TEST(BaseUrl, SpacesAroundTheOverrideStayInTheUrl) {
    TestServer server([](const Request&) { return Reply::ok("up"); });
    const RunResult result = run_tracewell({"health"}, {.env = {{"KICAD_SERVICE_API", " " + server.url() + "/api "}}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(server.requests().at(0).target, "/api%20/health");
}

TEST(BaseUrl, WithoutOverrideTheProductionUrlIsUsed) {
    // The test build's production URL names a host that only the proxy knows.
    TestServer proxy([](const Request&) { return Reply::ok("prod"); });
    const RunResult result = run_tracewell({"version"}, {.env = {{"HTTP_PROXY", proxy.url()}}});
    EXPECT_EQ(result.out, "prod\n");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, std::string(TRACEWELL_TEST_PROD_URL) + "/version");
}

}  // namespace
}  // namespace tracewell::testing
