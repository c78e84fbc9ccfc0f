#pragma once
// The root certificates compiled into the program, and their use by TLS.

#include <memory>
#include <string_view>

namespace tracewell::service {

// The compiled-in roots as PEM text.
std::string_view compiled_in_roots();

struct RootIndex;

// Makes the compiled-in roots the trust anchors of OpenSSL contexts. Roots
// are not loaded up front: OpenSSL asks for an issuer by its name during
// verification, and only the roots with that subject are decoded then.
// Decoding all of them costs about 20 ms per run with OpenSSL 3, which is
// more than a whole small request. Must outlive every context it serves.
class CompiledInRoots {
public:
    CompiledInRoots();
    CompiledInRoots(const CompiledInRoots&) = delete;
    CompiledInRoots& operator=(const CompiledInRoots&) = delete;
    ~CompiledInRoots();

    // Installs the lookup into the certificate store of `ssl_ctx` (an
    // SSL_CTX*). Returns false when OpenSSL refuses it.
    bool install(void* ssl_ctx);

private:
    std::unique_ptr<RootIndex> index_;
    void* method_ = nullptr;  // X509_LOOKUP_METHOD*
};

}  // namespace tracewell::service
