/*
 * Embeds the build's PEM bundle in read-only data and lets OpenSSL pull trust anchors from it
 * during verification. A custom X509 lookup method answers by-subject queries: on its first call,
 * a RootIndex splits the PEM into certificates, base64-decodes each to DER and pulls out only the
 * subject name with a small DER walk. Each later query decodes just the roots whose subject
 * matches, adds them to the store and returns the store's copy. CompiledInRoots owns the method
 * and the index, and install hands the index to a store's lookup as a borrowed pointer.
 */
#include "service/roots.hpp"

#include <memory>
#include <optional>
#include <vector>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>

#include "roots_path.hpp"

// The PEM file assembled by the build (the vendored web roots, plus any extra
// roots of a test build) is placed into read-only data as it stands.

asm(".section .rodata\n"
    ".balign 16\n"
    ".global tracewell_roots_begin\n"
    ".hidden tracewell_roots_begin\n"
    "tracewell_roots_begin:\n"
    ".incbin \"" TRACEWELL_ROOTS_PEM "\"\n"
    ".global tracewell_roots_end\n"
    ".hidden tracewell_roots_end\n"
    "tracewell_roots_end:\n"
    ".byte 0\n"
    ".previous\n");

// Both symbols are defined by the asm block above; the zero byte placed after the end label lies
// outside the range they bound.
extern "C" const char tracewell_roots_begin[];
extern "C" const char tracewell_roots_end[];

namespace tracewell::service {

std::string_view compiled_in_roots() {
    return std::string_view(tracewell_roots_begin, static_cast<std::size_t>(tracewell_roots_end - tracewell_roots_begin));
}

namespace {

// Standard base64 alphabet to 6-bit values; any other character yields -1, and the decoder skips
// it.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;  // padding and line breaks
}

// Gathers 6 bits per character and emits a byte whenever 8 are available: 4 characters give 24
// bits and so 3 bytes, while a group ending in two padding characters gives 12 bits, one byte,
// with the other 4 bits dropped.
std::string decode_base64(std::string_view text) {
    std::string out;
    // An upper bound, since skipped characters only shorten the output.
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int value = base64_value(c);
        if (value < 0) continue;
        // Only the lowest `bits` + 8 bits are read again, so older bits shifting off the top of
        // the unsigned buffer does no harm.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// One DER element: where its contents start and where it ends.
struct Element {
    std::size_t contents = 0;
    std::size_t end = 0;
};

// Reads the tag at `at` without looking at it, so only single-byte tags fit, then the length.
// Short form is one byte below 0x80; long form gives the count of length octets in its low 7 bits.
// Example: bytes 30 82 01 0A give 2 octets, length 0x010A = 266, contents at `at` + 4 and end at
// `at` + 270. Any header or contents running past the buffer give nullopt.
std::optional<Element> read_element(std::string_view der, std::size_t at) {
    if (at + 2 > der.size()) return std::nullopt;
    std::size_t length = static_cast<unsigned char>(der[at + 1]);
    std::size_t contents = at + 2;
    if (length & 0x80) {
        const std::size_t octets = length & 0x7F;
        // A zero count is the indefinite form, and more than 4 octets could overflow `length`;
        // both are refused.
        if (octets == 0 || octets > 4 || contents + octets > der.size()) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<unsigned char>(der[contents + i]);
        contents += octets;
    }
    if (contents + length > der.size()) return std::nullopt;
    return Element{contents, contents + length};
}

// The subject name of a certificate, read from its DER without decoding the
// rest: Certificate { TBSCertificate { [0] version, serial, signature,
// issuer, validity, subject, … } }.
std::optional<std::string_view> subject_of(std::string_view der) {
    auto certificate = read_element(der, 0);
    if (!certificate) return std::nullopt;
    auto tbs = read_element(der, certificate->contents);
    if (!tbs) return std::nullopt;
    std::size_t at = tbs->contents;
    // X.509 v1 certificates leave out the [0] version, so it is skipped only when that tag is
    // present.
    if (at < der.size() && static_cast<unsigned char>(der[at]) == 0xA0) {  // explicit version
        auto version = read_element(der, at);
        if (!version) return std::nullopt;
        at = version->end;
    }
    for (int skip = 0; skip < 4; ++skip) {  // serial, signature, issuer, validity
        auto element = read_element(der, at);
        if (!element) return std::nullopt;
        at = element->end;
    }
    auto subject = read_element(der, at);
    if (!subject) return std::nullopt;
    // The slice starts at the subject's tag, not its contents, because d2i_X509_NAME needs the
    // whole encoded element.
    return der.substr(at, subject->end - at);
}

// Deleters so unique_ptr releases OpenSSL objects with their own free functions.
struct X509Free {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct NameFree {
    void operator()(X509_NAME* name) const noexcept { X509_NAME_free(name); }
};

}  // namespace

// Every compiled-in root as DER, with its decoded subject name; built on
// the first lookup.
struct RootIndex {
    struct Root {
        // The whole certificate, decoded again with d2i_X509 only when its subject is asked for.
        std::string der;
        std::unique_ptr<X509_NAME, NameFree> subject;
    };
    std::vector<Root> roots;
    // Set before parsing, so a later call never parses twice, whatever the first call found.
    bool built = false;

    void build() {
        if (built) return;
        built = true;
        constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
        std::string_view pem = compiled_in_roots();
        for (std::size_t begin; (begin = pem.find(kBegin)) != std::string_view::npos;) {
            const std::size_t end = pem.find(kEnd, begin);
            if (end == std::string_view::npos) break;
            // The base64 between the markers still holds line breaks, which decode_base64 skips.
            Root root{decode_base64(pem.substr(begin + kBegin.size(), end - begin - kBegin.size())), nullptr};
            // Advancing before the subject check means a skipped certificate cannot make the loop
            // find the same block again.
            pem.remove_prefix(end + kEnd.size());
            const auto subject = subject_of(root.der);
            if (!subject) continue;
            const auto* bytes = reinterpret_cast<const unsigned char*>(subject->data());
            // d2i_X509_NAME moves `bytes` forward; when it fails, the subject stays null and the
            // root is left out.
            root.subject.reset(d2i_X509_NAME(nullptr, &bytes, static_cast<long>(subject->size())));
            if (root.subject) roots.push_back(std::move(root));
        }
    }
};

namespace {

// OpenSSL asks for the certificates whose subject is `name`: every matching
// root is decoded into the store, and the store's copy is the answer.
int find_by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found) {
    // Only certificate queries are served; returning 0 means not found for other kinds.
    if (type != X509_LU_X509) return 0;
    // The RootIndex pointer that install stored in this lookup.
    auto* index = static_cast<RootIndex*>(X509_LOOKUP_get_method_data(lookup));
    if (index == nullptr) return 0;
    index->build();
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    // Each root with a matching subject is added, as several roots may share one subject.
    for (const RootIndex::Root& root : index->roots) {
        if (X509_NAME_cmp(root.subject.get(), name) != 0) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(root.der.data());
        std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &bytes, static_cast<long>(root.der.size())));
        // The store keeps its own reference, so the unique_ptr can free this one.
        if (certificate) X509_STORE_add_cert(store, certificate.get());
    }
    // The store's object list is read under the store lock.
    X509_STORE_lock(store);
    // Looks in the store, not at what was just decoded, so a copy added on an earlier query is
    // found too.
    X509_OBJECT* held = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* certificate = held != nullptr ? X509_OBJECT_get0_X509(held) : nullptr;
    X509_STORE_unlock(store);
    if (certificate == nullptr || X509_OBJECT_set1_X509(found, certificate) != 1) return 0;
    // Like OpenSSL's own lookups, the answer borrows the store's reference.
    X509_free(certificate);
    return 1;
}

}  // namespace

// When the callback cannot be set, the method is freed and left null, and install then returns
// false.
CompiledInRoots::CompiledInRoots() : index_(std::make_unique<RootIndex>()) {
    X509_LOOKUP_METHOD* method = X509_LOOKUP_meth_new("tracewell compiled-in roots");
    if (method != nullptr && X509_LOOKUP_meth_set_get_by_subject(method, find_by_subject) != 1) {
        X509_LOOKUP_meth_free(method);
        method = nullptr;
    }
    method_ = method;
}

CompiledInRoots::~CompiledInRoots() { X509_LOOKUP_meth_free(static_cast<X509_LOOKUP_METHOD*>(method_)); }

bool CompiledInRoots::install(void* ssl_ctx) {
    if (method_ == nullptr) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    X509_LOOKUP* lookup = store ? X509_STORE_add_lookup(store, static_cast<X509_LOOKUP_METHOD*>(method_)) : nullptr;
    // The lookup only keeps the raw pointer; index_ stays owned here.
    return lookup != nullptr && X509_LOOKUP_set_method_data(lookup, index_.get()) == 1;
}

}  // namespace tracewell::service
