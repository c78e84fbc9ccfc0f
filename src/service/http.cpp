#include "service/http.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <unistd.h>

#include "build_config.hpp"
#include "common/text.hpp"
#include "service/endpoint.hpp"
#include "service/proxy.hpp"
#include "service/roots.hpp"
#include "service/status_text.hpp"

namespace tracewell::service {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const noexcept { curl_free(text); }
};

// libcurl's process-wide set-up and the one easy handle of this client,
// released in the opposite order.
struct CurlHandles {
    bool global_ready = false;
    std::unique_ptr<CURL, EasyDeleter> easy;
    CompiledInRoots roots;  // outlives the TLS contexts of `easy`

    ~CurlHandles() {
        easy.reset();
        if (global_ready) curl_global_cleanup();
    }
};

namespace {

[[noreturn]] void internal_fault(std::string_view cause) {
    write_stderr("tracewell: internal error: could not set up the HTTP client: " + std::string(cause) + "\n");
    std::exit(101);
}

constexpr int kMaxRedirects = 10;

struct ParsedUrl {
    std::string normalised;
    std::string scheme;
    std::string host;
};

bool is_web_url(const ParsedUrl& url) { return (url.scheme == "http" || url.scheme == "https") && !url.host.empty(); }

// The URL as libcurl understands it: spaces and other bytes a URL cannot
// hold percent-encoded, default port and dot segments removed.
std::optional<ParsedUrl> parse_url(std::string_view url) {
    // As URL parsers in browsers do, control characters and spaces at either
    // end are not part of the URL.
    const auto outside = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!url.empty() && outside(url.front())) url.remove_prefix(1);
    while (!url.empty() && outside(url.back())) url.remove_suffix(1);
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) return std::nullopt;
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), flags) != CURLUE_OK) return std::nullopt;
    const auto part = [&](CURLUPart which, unsigned get_flags) {
        char* raw = nullptr;
        if (curl_url_get(handle.get(), which, &raw, get_flags) != CURLUE_OK || raw == nullptr) return std::string();
        std::unique_ptr<char, CurlFree> owned(raw);
        return std::string(raw);
    };
    // Host names are case-insensitive; messages show them in lower case.
    std::string host = part(CURLUPART_HOST, 0);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!host.empty()) curl_url_set(handle.get(), CURLUPART_HOST, host.c_str(), 0);
    return ParsedUrl{part(CURLUPART_URL, CURLU_NO_DEFAULT_PORT), part(CURLUPART_SCHEME, 0), std::move(host)};
}

// "name:rest" without "//": a URL of some other kind (such as
// "localhost:8080/health", scheme "localhost"), shown as it stands.
bool has_other_scheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos || url.substr(colon + 1).starts_with("//")) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// What the callbacks of one transfer share.
struct Transfer {
    CURL* easy = nullptr;
    std::chrono::seconds timeout{build::kTimeoutSeconds};
    Clock::time_point deadline;
    long status = 0;
    std::string reason;
    bool has_location = false;
    bool redirect = false;    // the head that arrived asks to be followed
    bool final_head = false;  // the head that decides the outcome has arrived
    Bytes body;
};

void parse_status_line(Transfer& transfer, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    transfer.status = 0;
    transfer.reason.clear();
    if (space == std::string_view::npos) return;
    std::string_view rest = line.substr(space + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
        transfer.status = transfer.status * 10 + (rest[digits] - '0');
        ++digits;
    }
    if (digits < rest.size() && rest[digits] == ' ') transfer.reason = std::string(rest.substr(digits + 1));
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The end of a head. Interim (1xx) heads and redirects to follow are not the
// answer; the first other head starts the body's own time-out, and its
// Content-Length sizes the body buffer once.
void head_complete(Transfer& transfer) {
    if (transfer.status >= 100 && transfer.status < 200) return;
    if (is_followed_redirect(transfer.status) && transfer.has_location) {
        transfer.redirect = true;
        return;
    }
    transfer.final_head = true;
    transfer.deadline = Clock::now() + transfer.timeout;
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
        try {
            transfer.body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, curl_off_t{1} << 32)));
        } catch (const std::exception&) {
            // An absurd length: grow as the bytes arrive instead.
        }
    }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        parse_status_line(transfer, line);
        transfer.has_location = false;
        transfer.redirect = false;
        transfer.body.clear();  // the body of an interim or redirect answer is not ours
    } else if (line == "\r\n" || line == "\n") {
        head_complete(transfer);
    } else if (starts_with_ignoring_case(line, "location:")) {
        transfer.has_location = true;
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    try {
        transfer.body.append(data, size * count);
    } catch (const std::exception&) {
        return 0;  // out of memory: libcurl ends the transfer with a write error
    }
    return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<const Transfer*>(user);
    return Clock::now() > transfer.deadline ? 1 : 0;
}

// Called by libcurl with each new OpenSSL context, before the handshake.
CURLcode on_tls_context(CURL*, void* ssl_ctx, void* roots) {
    return static_cast<CompiledInRoots*>(roots)->install(ssl_ctx) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

std::string TransportFailure::describe() const {
    std::string text;
    switch (kind) {
        case Kind::Builder: text = "builder error"; break;
        case Kind::Send: text = "error sending request"; break;
        case Kind::Redirect: text = "error following redirect"; break;
    }
    if (url) text += " for url (" + *url + ")";
    return text;
}

HttpClient::HttpClient() : handles_(std::make_unique<CurlHandles>()) {
    if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        internal_fault(curl_easy_strerror(code));
    }
    handles_->global_ready = true;
    handles_->easy.reset(curl_easy_init());
    if (!handles_->easy) internal_fault("curl_easy_init failed");
}

HttpClient::~HttpClient() = default;

Exchange HttpClient::get(const std::string& url) { return send(url, nullptr); }

Exchange HttpClient::post(const std::string& url, std::string_view body) { return send(url, &body); }

Exchange HttpClient::send(const std::string& url, const std::string_view* body) {
    auto parsed = parse_url(url);
    if (!parsed && has_other_scheme(url)) return TransportFailure{TransportFailure::Kind::Builder, mask_password(url)};
    if (!parsed) return TransportFailure{TransportFailure::Kind::Builder, std::nullopt};
    if (!is_web_url(*parsed)) return TransportFailure{TransportFailure::Kind::Builder, mask_password(parsed->normalised)};

    CURL* easy = handles_->easy.get();
    Transfer transfer;
    transfer.easy = easy;

    // libcurl would add "Expect: 100-continue" to large uploads, a form
    // content type to every POST and a keep-alive note for proxies; the
    // service is sent none of them.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    const auto suppress = [&](const char* header) {
        curl_slist* list = curl_slist_append(headers.get(), header);
        if (list == nullptr) internal_fault("out of memory");
        (void)headers.release();
        headers.reset(list);
    };
    suppress("Expect:");
    suppress("Proxy-Connection:");
    if (body != nullptr) suppress("Content-Type:");

    bool configured = true;
    const auto set = [&](CURLoption option, auto value) { configured &= curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Only the compiled-in roots: no CA file, no CA folder, no environment.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
    set(CURLOPT_SSL_CTX_DATA, &handles_->roots);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_HEADERFUNCTION, on_header);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, on_body);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_XFERINFOFUNCTION, on_progress);
    set(CURLOPT_XFERINFODATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    // Larger buffers than libcurl's 16 KiB and 64 KiB defaults: fewer calls
    // and copies for large answers and uploads.
    set(CURLOPT_BUFFERSIZE, 512L << 10);
    if (body != nullptr) {
        set(CURLOPT_UPLOAD_BUFFERSIZE, 2L << 20);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        set(CURLOPT_POSTFIELDS, body->data());
    }
    // Redirects are followed here rather than by libcurl, which would also
    // follow 300, 304 and 305 answers that carry a Location.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    if (!configured) internal_fault("the HTTP library refused a setting");

    // One time-out until the head of the final answer, across all redirects.
    transfer.deadline = Clock::now() + transfer.timeout;
    for (int redirects = 0;; ++redirects) {
        const std::string shown = mask_password(parsed->normalised);
        const ProxyChoice proxy = choose_proxy(parsed->scheme);
        set(CURLOPT_URL, parsed->normalised.c_str());
        set(CURLOPT_PROXY, proxy.proxy.c_str());
        set(CURLOPT_NOPROXY, proxy.no_proxy.c_str());
        if (!configured) internal_fault("the HTTP library refused a setting");

        const CURLcode code = curl_easy_perform(easy);
        if (code != CURLE_OK && !transfer.final_head) return TransportFailure{TransportFailure::Kind::Send, shown};
        if (code == CURLE_OK && transfer.redirect) {
            char* location = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
            auto next = location != nullptr ? parse_url(location) : std::nullopt;
            if (redirects == kMaxRedirects || !next || !is_web_url(*next)) {
                return TransportFailure{TransportFailure::Kind::Redirect, shown};
            }
            // As browsers do: a 303, or a 301 or 302 answering a POST, is
            // followed with a GET; 307 and 308 repeat the request as it was.
            if (transfer.status == 303 || (body != nullptr && transfer.status != 307 && transfer.status != 308)) {
                set(CURLOPT_HTTPGET, 1L);
                body = nullptr;
            }
            parsed = std::move(next);
            continue;
        }
        Response response{transfer.status, std::move(transfer.reason), shown, {}, code == CURLE_OK};
        if (code == CURLE_OK) response.body = std::move(transfer.body);
        return response;
    }
}

namespace {

// The answer's body, or the end of the run: a failed exchange is reported
// here and never travels back to the caller.
Bytes body_or_exit(Exchange exchange) {
    if (const auto* failure = std::get_if<TransportFailure>(&exchange)) {
        write_stderr("tracewell: unreachable (" + failure->describe() + ")\n");
        std::exit(2);
    }
    Response& response = std::get<Response>(exchange);
    if (response.status < 200 || response.status > 299) {
        write_stderr("tracewell: " + status_text(response.status) + " — " + lossy_utf8(response.body) + "\n");
        std::exit(response.status == 401 || response.status == 403 ? 3 : 4);
    }
    return std::move(response.body);
}

Status print_answer(std::string_view route) {
    auto body = get_bytes(route);
    if (!body) return std::move(body.error());
    if (auto written = write_all(STDOUT_FILENO, *body); !written) return written;
    return write_all(STDOUT_FILENO, "\n");
}

}  // namespace

Result<Bytes> get_bytes(std::string_view route) {
    const std::string url = base_url() + std::string(route);
    Exchange exchange = http_client().get(url);  // the client is gone before the answer is judged
    return body_or_exit(std::move(exchange));
}

Result<Bytes> post_file_bytes(std::string_view route, const std::filesystem::path& file) {
    auto upload = read_file(file);
    if (!upload) return Error::with_context("read " + display(file), std::move(upload.error()));
    const std::string url = base_url() + std::string(route);
    Exchange exchange = http_client().post(url, *upload);
    return body_or_exit(std::move(exchange));
}

Status run_health() { return print_answer("/health"); }

Status run_version() { return print_answer("/version"); }

}  // namespace tracewell::service
