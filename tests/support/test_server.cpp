/*
 * Runs a one-request-per-connection HTTP/1.1 server on loopback, optionally over TLS through
 * OpenSSL. The constructor binds a free port and starts an acceptor thread that polls the listener
 * and a wake pipe and gives each accepted socket its own worker running serve. A worker reads one
 * request, records it, asks the handler for a Reply and writes it with its scripted delays and
 * breaks before closing. mutex_ guards the recorded requests, the worker list and the open
 * sockets, which the destructor shuts down to release blocked workers.
 */
#include "test_server.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tracewell::testing {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// One accepted connection, plain or TLS.
class Connection {
public:
    // With a TLS context the handshake runs here; a failure is only recorded, and the destructor
    // then skips SSL_shutdown.
    Connection(int fd, SSL_CTX* tls) : fd_(fd) {
        if (tls == nullptr) return;
        ssl_ = SSL_new(tls);
        SSL_set_fd(ssl_, fd_);
        if (SSL_accept(ssl_) != 1) failed_ = true;
    }
    ~Connection() {
        if (ssl_ != nullptr) {
            if (!failed_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool failed() const { return failed_; }

    long read(char* buffer, std::size_t size) {
        if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
        return ::recv(fd_, buffer, size, 0);
    }
    bool write(std::string_view data) {
        while (!data.empty()) {
            // Chunks of at most 1 MiB keep each length within the int that SSL_write takes;
            // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE, and
            // partial writes resume after the bytes sent.
            const std::size_t chunk = std::min<std::size_t>(data.size(), 1 << 20);
            const long n = ssl_ != nullptr ? SSL_write(ssl_, data.data(), static_cast<int>(chunk))
                                           : ::send(fd_, data.data(), chunk, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
};

std::optional<Request> read_request(Connection& connection) {
    std::string data;
    char buffer[65536];
    std::size_t head_end;
    // Reads until the blank line that ends the head; body bytes read along the way stay in data.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        const long n = connection.read(buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    Request request;
    std::string_view head(data.data(), head_end);
    const std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    // Splits at the first and last space, so a target holding spaces stays whole; a line with
    // fewer than two spaces is rejected.
    const std::size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, last - first - 1);
    request.version = line.substr(last + 1);
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view header = head.substr(pos, end - pos);
        const std::size_t colon = header.find(':');
        // Lines without a colon are skipped; leading spaces of a value are dropped and trailing
        // ones kept.
        if (colon != std::string_view::npos) {
            std::string_view value = header.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
        }
        pos = end + 2;
    }
    const std::size_t length = std::stoull(request.header("content-length").value_or("0"));
    request.body.reserve(length);
    // The body starts with the bytes already read past the head, then grows until at least length
    // bytes have arrived; a peer that closes first yields no request.
    request.body.append(data, head_end + 4);
    while (request.body.size() < length) {
        const long n = connection.read(buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
}

void sleep_unless_stopping(std::chrono::milliseconds delay, const std::atomic<bool>& stopping) {
    const auto until = std::chrono::steady_clock::now() + delay;
    // Sleeps in 10 ms steps so a scripted delay holds up a stopping server by only about 10 ms.
    while (!stopping && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// Compares lower-cased names, so "Content-Length" finds "content-length"; of repeated headers the
// first one sent wins.
std::optional<std::string> Request::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) return value;
    }
    return std::nullopt;
}

std::vector<std::string> Request::header_names() const {
    std::vector<std::string> names;
    for (const auto& header : headers) names.push_back(lower(header.first));
    return names;
}

std::string Request::path() const {
    const std::size_t scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    const std::size_t slash = target.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : target.substr(slash);
}

TestServer::TestServer(Handler handler, std::optional<TlsFiles> tls, bool record)
    : handler_(std::move(handler)), record_(record) {
    if (tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (context == nullptr || SSL_CTX_use_certificate_chain_file(context, tls->certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("test server: cannot load TLS files");
        }
        tls_context_ = context;
    }
    // The zeroed address has port 0, so bind takes a free port, which getsockname reads back.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("test server: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The wake byte ends the acceptor's poll, joining it fixes the worker list, shutting down each
// open socket ends reads blocked in workers, and only then are the workers joined.
TestServer::~TestServer() {
    stopping_ = true;
    (void)!::write(wake_[1], "x", 1);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_) worker.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    if (tls_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string TestServer::url() const {
    return std::string(tls_context_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<Request> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TestServer::accept_loop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A failed poll is retried; a byte on the wake pipe ends the loop even if a connection is
        // waiting.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        open_connections_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void TestServer::serve(int fd) {
    {
        // The connection lives in this inner scope so its TLS shutdown happens before the socket
        // is closed below.
        Connection connection(fd, static_cast<SSL_CTX*>(tls_context_));
        std::optional<Request> request;
        if (!connection.failed()) request = read_request(connection);
        if (request) {
            if (record_) {
                std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            const Reply reply = handler_(*request);
            sleep_unless_stopping(reply.head_delay, stopping_);
            // A raw reply is sent verbatim, with only head_delay before it and hold_open after it.
            if (reply.raw) {
                connection.write(*reply.raw);
            } else {
                std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                                   (reply.reason.empty() ? "" : " " + reply.reason) + "\r\n";
                for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
                const std::string& payload = reply.shared_body ? *reply.shared_body : reply.body;
                if (reply.send_length) head += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
                head += "Connection: close\r\n\r\n";
                if (!stopping_ && connection.write(head)) {
                    sleep_unless_stopping(reply.body_delay, stopping_);
                    // break_after cuts the body while Content-Length still gives the full size: a
                    // 1000-byte payload with break_after 100 sends 100 bytes then closes, and a
                    // value past the end sends everything.
                    const std::string_view body =
                        std::string_view(payload).substr(0, reply.break_after.value_or(payload.size()));
                    if (!stopping_) connection.write(body);
                }
            }
            sleep_unless_stopping(reply.hold_open, stopping_);
        }
    }
    // Closing and dropping the socket under the mutex keeps the destructor from shutting down a
    // descriptor number that was already reused.
    std::lock_guard lock(mutex_);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    open_connections_.erase(std::find(open_connections_.begin(), open_connections_.end(), fd));
}

// Binds a free loopback port and closes the socket without listening, so connections to the
// returned port are refused unless something else takes it.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace tracewell::testing
