#pragma once
// The program's only door to the network: one kind of HTTP client, and the
// two exchanges every service command is made of.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"
#include "common/files.hpp"

namespace tracewell::service {

// An answer whose head arrived. When the body broke off or ran over its
// time-out, `body` is empty and `body_complete` false.
struct Response {
    long status = 0;
    std::string reason;  // as the server sent it
    std::string url;     // of the final answer, password masked
    Bytes body;
    bool body_complete = true;
};

// No answer at all.
struct TransportFailure {
    enum class Kind { Builder, Send, Redirect };
    Kind kind = Kind::Send;
    std::optional<std::string> url;  // normalised, password masked; absent when it would not parse

    // "error sending request for url (…)" and the like.
    std::string describe() const;
};

using Exchange = std::variant<Response, TransportFailure>;

struct CurlHandles;

// One client makes one request. Building it sets up libcurl; when that
// fails, the run ends at once with status 101.
class HttpClient {
public:
    HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    Exchange get(const std::string& url);
    // POSTs `body` as it stands, with its length known beforehand.
    Exchange post(const std::string& url, std::string_view body);

private:
    Exchange send(const std::string& url, const std::string_view* body);
    std::unique_ptr<CurlHandles> handles_;
};

inline HttpClient http_client() { return HttpClient(); }

// GET base URL + route. A failed exchange never returns: it is reported on
// standard error and ends the run with status 2, 3 or 4.
Result<Bytes> get_bytes(std::string_view route);

// POST the whole file at `file` to base URL + route; exchange failures as
// for `get_bytes`. Returns "read {}" when the file cannot be read.
Result<Bytes> post_file_bytes(std::string_view route, const std::filesystem::path& file);

// The `health` and `version` commands: the service's answer and a line feed.
Status run_health();
Status run_version();

}  // namespace tracewell::service
