// The exchange with the service, seen from outside: the built binary against
// a scripted loopback server that records every request as it arrived.

#include <gtest/gtest.h>

#include "process.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

const std::string kData = TRACEWELL_TEST_DATA;

RunOptions at(const std::string& base, std::map<std::string, std::optional<std::string>> more = {}) {
    RunOptions options;
    options.env = std::move(more);
    options.env["KICAD_SERVICE_API"] = base;
    return options;
}

TEST(HealthAndVersion, PrintTheBodyUnchangedAndOneLineFeed) {
    const std::pair<std::string, std::string> cases[] = {
        {"ok", "ok\n"},
        {"ok\n", "ok\n\n"},
        {"", "\n"},
        {std::string("\xFF\x00\xFE", 3), std::string("\xFF\x00\xFE\n", 4)},
    };
    for (const auto& [body, printed] : cases) {
        TestServer server([&](const Request&) { return Reply::ok(body); });
        for (const std::string command : {"health", "version"}) {
            const RunResult result = run_tracewell({command}, at(server.url()));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, printed);
            EXPECT_EQ(result.err, "");
        }
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[0].target, "/health");
        EXPECT_EQ(server.requests()[1].target, "/version");
    }
}

TEST(Exchange, GetSendsOnlyHostAndAcceptOverHttp11) {
    TestServer server([](const Request&) { return Reply::ok("up"); });
    ASSERT_EQ(run_tracewell({"health"}, at(server.url())).status, 0);
    const Request request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header_names(), (std::vector<std::string>{"host", "accept"}));
    EXPECT_EQ(request.header("accept"), "*/*");
    EXPECT_EQ(request.body, "");
}

TEST(Exchange, PostSendsTheFileAsItStandsWithLengthAndNoContentTypeOrExpect) {
    TempDir dir;
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    write_text(dir / "big.kicad_pcb", big);
    write_text(dir / "empty.kicad_pcb", "");
    TestServer server([](const Request&) { return Reply::ok("{}"); });
    for (const std::string name : {"big.kicad_pcb", "empty.kicad_pcb"}) {
        ASSERT_EQ(run_tracewell({"pcb", "drc", (dir / name).string()}, at(server.url())).status, 0);
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const Request& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/kicad/pcb/drc");
        EXPECT_EQ(request.header_names(), (std::vector<std::string>{"host", "accept", "content-length"}));
    }
    EXPECT_TRUE(requests[0].body == big) << "upload altered";
    EXPECT_EQ(requests[1].header("content-length"), "0");
    EXPECT_EQ(requests[1].body, "");
}

TEST(Exchange, StatusDecidesOutcomeAndExitStatus) {
    const struct {
        int code;
        std::string body;
        int status;
        std::string err;
    } cases[] = {
        {200, "a", 0, ""},
        {201, "a", 0, ""},
        {299, "a", 0, ""},
        {300, "a", 4, "tracewell: 300 Multiple Choices — a\n"},
        {400, "bad", 4, "tracewell: 400 Bad Request — bad\n"},
        {401, "who?", 3, "tracewell: 401 Unauthorized — who?\n"},
        {402, "", 4, "tracewell: 402 Payment Required — \n"},
        {403, "no", 3, "tracewell: 403 Forbidden — no\n"},
        {404, "unknown library\n", 4, "tracewell: 404 Not Found — unknown library\n\n"},
        {407, "p", 4, "tracewell: 407 Proxy Authentication Required — p\n"},
        {500, "b\xFFz", 4, "tracewell: 500 Internal Server Error — b\xEF\xBF\xBDz\n"},
        {503, "down", 4, "tracewell: 503 Service Unavailable — down\n"},
        {599, "x", 4, "tracewell: 599 <unknown status code> — x\n"},
    };
    for (const auto& c : cases) {
        // The server's own reason phrase is never shown.
        TestServer server([&](const Request&) { return Reply::with_status(c.code, "Server Words", c.body); });
        const RunResult result = run_tracewell({"health"}, at(server.url()));
        EXPECT_EQ(result.status, c.status) << c.code;
        EXPECT_EQ(result.err, c.err) << c.code;
        EXPECT_EQ(result.out, c.status == 0 ? c.body + "\n" : "") << c.code;
    }
}

TEST(Exchange, UnreachableServiceEndsWithStatus2AndNothingOnStandardOutput) {
    const std::string base = "http://127.0.0.1:" + std::to_string(closed_port());
    const RunResult result = run_tracewell({"health"}, at(base));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tracewell: unreachable (error sending request for url (" + base + "/health))\n");
}

TEST(Exchange, UnusableBaseUrlIsABuilderError) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "tracewell: unreachable (builder error)\n"},
        {"/", "tracewell: unreachable (builder error)\n"},
        {"ftp://files.example", "tracewell: unreachable (builder error for url (ftp://files.example/version))\n"},
        {"localhost:8080", "tracewell: unreachable (builder error for url (localhost:8080/version))\n"},
    };
    for (const auto& [base, err] : cases) {
        const RunResult result = run_tracewell({"version"}, at(base));
        EXPECT_EQ(result.status, 2) << base;
        EXPECT_EQ(result.err, err) << base;
    }
}

TEST(Exchange, MessagesShowTheUrlNormalised) {
    const std::string port = std::to_string(closed_port());
    const RunResult result = run_tracewell({"model", "fetch", "a b.step"}, at("HTTP://LOCALHOST:" + port + "/x/../api"));
    EXPECT_EQ(result.err,
              "tracewell: unreachable (error sending request for url (http://localhost:" + port + "/api/models/a%20b.step))\n");
}

TEST(Exchange, PasswordInTheBaseUrlIsSentButNeverShown) {
    TestServer server([](const Request&) { return Reply::ok("up"); });
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_EQ(run_tracewell({"health"}, at("http://user:s3cret@" + authority)).status, 0);
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Basic dXNlcjpzM2NyZXQ=");

    const std::string closed = "http://user:s3cret@127.0.0.1:" + std::to_string(closed_port());
    const RunResult result = run_tracewell({"health"}, at(closed));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("user:***@"), std::string::npos) << result.err;
}

// /health redirects to /r1, /r1 to /r2, and so on; /r{last} answers.
Handler redirect_chain(int last) {
    return [last](const Request& request) {
        const std::string path = request.path();
        const int n = path == "/health" ? 0 : std::stoi(path.substr(2));
        if (n == last) return Reply::ok("landed");
        return Reply::redirect(n % 2 ? 302 : 301, "/r" + std::to_string(n + 1));
    };
}

TEST(Exchange, FollowsTenRedirectsAndFailsOnTheEleventh) {
    TestServer ten(redirect_chain(10));
    const RunResult followed = run_tracewell({"health"}, at(ten.url()));
    EXPECT_EQ(followed.status, 0);
    EXPECT_EQ(followed.out, "landed\n");
    EXPECT_EQ(ten.requests().size(), 11u);

    TestServer eleven(redirect_chain(11));
    const RunResult too_many = run_tracewell({"health"}, at(eleven.url()));
    EXPECT_EQ(too_many.status, 2);
    EXPECT_EQ(too_many.err,
              "tracewell: unreachable (error following redirect for url (" + eleven.url() + "/r10))\n");
    EXPECT_EQ(too_many.out, "");
}

TEST(Exchange, RedirectOnlyToHttpOrHttps) {
    TestServer server([](const Request&) { return Reply::redirect(302, "file:///etc/passwd"); });
    const RunResult result = run_tracewell({"health"}, at(server.url()));
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("tracewell: unreachable (error following redirect for url (")) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(Exchange, OnlyRealRedirectsAreFollowed) {
    for (const int code : {300, 304, 305}) {
        TestServer server([&](const Request& request) {
            if (request.path() == "/health") {
                return Reply{.status = code, .reason = "X", .headers = {{"Location", "/elsewhere"}}, .body = "stay"};
            }
            return Reply::ok("followed");
        });
        const RunResult result = run_tracewell({"health"}, at(server.url()));
        EXPECT_EQ(result.status, 4) << code;
        EXPECT_EQ(server.requests().size(), 1u) << code;
    }
}

TEST(Exchange, RedirectedPostBecomesAGetOn303) {
    TempDir dir;
    write_text(dir / "b.kicad_pcb", "board bytes");
    TestServer server([](const Request& request) {
        if (request.path() == "/kicad/pcb/drc") return Reply::redirect(303, "/report/1");
        return Reply::ok(request.method + " " + request.body);
    });
    const RunResult result = run_tracewell({"pcb", "drc", (dir / "b.kicad_pcb").string()}, at(server.url()));
    EXPECT_EQ(result.out, "GET ");
    EXPECT_EQ(server.requests().at(1).header_names(), (std::vector<std::string>{"host", "accept"}));
}

TEST(Exchange, RedirectedPostKeepsItsBodyOn307) {
    TempDir dir;
    write_text(dir / "b.kicad_pcb", "board bytes");
    TestServer server([](const Request& request) {
        if (request.path() == "/kicad/pcb/export/step") return Reply::redirect(307, "/moved/step");
        return Reply::ok("STEP of " + request.body);
    });
    const RunResult result = run_tracewell({"pcb", "export", "step", (dir / "b.kicad_pcb").string()}, at(server.url()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "STEP of board bytes");
}

TEST(Exchange, HeadLaterThanTheTimeOutIsUnreachable) {
    // The test build shortens the 120-second time-outs to a few seconds.
    TestServer server([](const Request&) { return Reply{.body = "late", .head_delay = std::chrono::seconds(5)}; });
    const RunResult result = run_tracewell({"health"}, at(server.url()));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "tracewell: unreachable (error sending request for url (" + server.url() + "/health))\n");
}

TEST(Exchange, SuccessBodyThatBreaksOffOrStallsBecomesEmpty) {
    const Reply broken{.body = std::string(1000, 'x'), .break_after = 10};
    const Reply stalled{.body = "slow", .body_delay = std::chrono::seconds(5)};
    for (const Reply& reply : {broken, stalled}) {
        TestServer server([&](const Request&) { return reply; });
        const RunResult result = run_tracewell({"health"}, at(server.url()));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(Exchange, ErrorBodyThatBreaksOffShowsAnEmptyText) {
    TestServer server([](const Request&) {
        return Reply{.status = 502, .reason = "Bad Gateway", .body = std::string(100, 'x'), .break_after = 5};
    });
    const RunResult result = run_tracewell({"health"}, at(server.url()));
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, "tracewell: 502 Bad Gateway — \n");
}

TEST(Proxy, ChosenFromTheEnvironmentUpperCaseFirst) {
    TestServer service([](const Request&) { return Reply::ok("direct"); });
    TestServer upper([](const Request&) { return Reply::ok("upper"); });
    TestServer lower([](const Request&) { return Reply::ok("lower"); });
    const struct {
        std::map<std::string, std::optional<std::string>> env;
        std::string out;
    } cases[] = {
        {{}, "direct\n"},
        {{{"HTTP_PROXY", upper.url()}}, "upper\n"},
        {{{"http_proxy", lower.url()}}, "lower\n"},
        {{{"HTTP_PROXY", upper.url()}, {"http_proxy", lower.url()}}, "upper\n"},
        {{{"ALL_PROXY", upper.url()}}, "upper\n"},
        {{{"HTTPS_PROXY", upper.url()}}, "direct\n"},
        {{{"HTTP_PROXY", upper.url()}, {"NO_PROXY", "127.0.0.1"}}, "direct\n"},
        {{{"HTTP_PROXY", upper.url()}, {"REQUEST_METHOD", "GET"}}, "direct\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_tracewell({"health"}, at(service.url(), c.env)).out, c.out);
    }
    ASSERT_FALSE(upper.requests().empty());
    EXPECT_EQ(upper.requests()[0].target, service.url() + "/health");
}

TEST(Tls, TrustsOnlyTheCompiledInRoots) {
    TestServer trusted([](const Request&) { return Reply::ok("secure"); },
                       TlsFiles{kData + "/certs/server.pem", kData + "/certs/server.key"});
    const RunResult ok = run_tracewell({"health"}, at(trusted.url()));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "secure\n");

    // Neither the system store nor the usual variables may widen the set.
    TestServer self_signed([](const Request&) { return Reply::ok("never"); },
                           TlsFiles{kData + "/certs/self-signed.pem", kData + "/certs/self-signed.key"});
    const std::string certificate = kData + "/certs/self-signed.pem";
    const RunResult rejected = run_tracewell(
        {"health"}, at(self_signed.url(), {{"SSL_CERT_FILE", certificate},
                                            {"SSL_CERT_DIR", kData + "/certs"},
                                            {"CURL_CA_BUNDLE", certificate}}));
    EXPECT_EQ(rejected.status, 2);
    EXPECT_EQ(rejected.err,
              "tracewell: unreachable (error sending request for url (" + self_signed.url() + "/health))\n");
    EXPECT_EQ(rejected.out, "");
}

}  // namespace
}  // namespace tracewell::testing

namespace tracewell::testing {
namespace {

// Services that misbehave: the exit-status promises hold and nothing hangs.
TEST(MisbehavingService, BrokenHeadsAreTransportFailures) {
    std::string huge_head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; huge_head.size() < (4 << 20); ++i) huge_head += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
    huge_head += "Content-Length: 2\r\n\r\nok";
    const std::string cases[] = {
        "HTTP/1.1 abc Broken\r\nContent-Length: 0\r\n\r\n",
        "this is not http at all\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX-Long: " + std::string(300 << 10, 'v') + "\r\n\r\n",
        huge_head,
        "",
    };
    for (const std::string& raw : cases) {
        TestServer server([&](const Request&) { return Reply{.raw = raw}; });
        const RunResult result = run_tracewell({"health"}, at(server.url()));
        EXPECT_EQ(result.status, 2) << raw.substr(0, 40);
        EXPECT_EQ(result.err, "tracewell: unreachable (error sending request for url (" + server.url() + "/health))\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(MisbehavingService, HeadThatNeverEndsRunsIntoTheTimeOut) {
    TestServer server([](const Request&) {
        return Reply{.raw = "HTTP/1.1 200 OK\r\nX-Slow: 1\r\n", .hold_open = std::chrono::seconds(30)};
    });
    const RunResult result = run_tracewell({"health"}, at(server.url()));
    EXPECT_EQ(result.status, 2);
}

TEST(MisbehavingService, Http10AnswerWithoutLengthEndsAtClose) {
    TestServer server([](const Request&) { return Reply{.raw = "HTTP/1.0 200 OK\r\n\r\nuntil the end"}; });
    const RunResult result = run_tracewell({"health"}, at(server.url()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "until the end\n");
}

TEST(MisbehavingService, HugeAndDeepReportsAreSummarised) {
    TempDir dir;
    write_text(dir / "b.kicad_pcb", "b");
    std::string many = R"({"errors":300000,"violations":[)";
    for (int i = 0; i < 300000; ++i) many += (i ? "," : "") + std::string(R"({"severity":"error","type":"t","description":"d"})");
    many += "]}";
    const std::string deep = R"({"errors":1,"nested":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const std::pair<std::string, std::string> cases[] = {
        {many, "  … 299980 more\n"},
        {deep, "errors: 1  warnings: 0  total: 1\n"},
    };
    for (const auto& [report, tail] : cases) {
        TestServer server([&](const Request&) { return Reply::ok(report); });
        const RunResult result = run_tracewell({"pcb", "drc", (dir / "b.kicad_pcb").string()}, at(server.url()));
        EXPECT_EQ(result.status, 0) << result.err.substr(0, 300);
        EXPECT_TRUE(result.out.ends_with(tail)) << result.out.substr(0, 200);
    }
}

}  // namespace
}  // namespace tracewell::testing
