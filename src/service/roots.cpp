#include "service/roots.hpp"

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

extern "C" const char tracewell_roots_begin[];
extern "C" const char tracewell_roots_end[];

namespace tracewell::service {

std::string_view compiled_in_roots() {
    return std::string_view(tracewell_roots_begin, static_cast<std::size_t>(tracewell_roots_end - tracewell_roots_begin));
}

}  // namespace tracewell::service
