#pragma once
// A small HTTP/1.1 server on a free loopback port, for tests and the stand-in
// service. Each connection carries one request; the handler scripts the
// answer (status, raw reason, body, delays, a body that breaks off, or raw
// bytes), and every request is recorded as it arrived. It also accepts
// absolute-form targets, so it can act as a plain HTTP proxy in tests.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tracewell::testing {

struct Request {
    std::string method;
    std::string target;  // as sent: origin-form "/x" or absolute-form "http://h/x"
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;

    std::optional<std::string> header(std::string_view name) const;  // case-insensitive
    std::vector<std::string> header_names() const;                  // lower case, in order
    std::string path() const;  // the target without scheme and host
};

struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<const std::string> shared_body;  // used instead of `body` when set: large payloads
    bool send_length = true;                    // add Content-Length
    std::chrono::milliseconds head_delay{0};    // before the status line
    std::chrono::milliseconds body_delay{0};    // between head and body
    std::optional<std::size_t> break_after;     // close after this many body bytes
    std::optional<std::string> raw;             // sent verbatim instead of all the above
    std::chrono::milliseconds hold_open{0};     // before closing the connection

    static Reply ok(std::string body) { return Reply{.body = std::move(body)}; }
    static Reply with_status(int status, std::string reason, std::string body = {}) {
        return Reply{.status = status, .reason = std::move(reason), .body = std::move(body)};
    }
    static Reply redirect(int status, std::string location) {
        return Reply{.status = status, .reason = "Found", .headers = {{"Location", std::move(location)}}};
    }
};

using Handler = std::function<Reply(const Request&)>;

struct TlsFiles {
    std::string certificate;  // PEM
    std::string key;          // PEM
};

class TestServer {
public:
    // `record` keeps every request for requests(); benchmarks turn it off.
    explicit TestServer(Handler handler, std::optional<TlsFiles> tls = std::nullopt, bool record = true);
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    ~TestServer();

    std::uint16_t port() const { return port_; }
    std::string url() const;  // "http://127.0.0.1:PORT" (https with TLS)
    std::vector<Request> requests() const;

private:
    void accept_loop();
    void serve(int fd);

    Handler handler_;
    bool record_ = true;
    void* tls_context_ = nullptr;  // SSL_CTX*
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> open_connections_;
    std::vector<Request> requests_;
};

// A loopback port on which nothing listens (bound, then closed).
std::uint16_t closed_port();

}  // namespace tracewell::testing
