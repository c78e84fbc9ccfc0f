#pragma once
// The stand-in KiCad service: answers every route the client calls with
// small but real fixture files, so the client can be tried and tested
// offline. It is not the real service and runs no KiCad.

#include <string>
#include <utility>
#include <vector>

#include "test_server.hpp"

namespace tracewell::testing {

Handler standin_service();

// One member of a ustar archive: a regular file ('0'), a hard link ('1') or
// a symbolic link ('2') to `link`.
struct TarEntry {
    std::string name;
    std::string content;
    char type = '0';
    std::string link;
};

// A ustar archive of the entries, in order.
std::string make_tar(const std::vector<TarEntry>& entries);

// The bytes of a fixture file under tests/fixtures.
std::string fixture(const std::string& name);

// The DRC report the stand-in answers with.
std::string standin_drc_report();

}  // namespace tracewell::testing
