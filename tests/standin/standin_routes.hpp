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

// A ustar archive of the given (name, content) files.
std::string make_tar(const std::vector<std::pair<std::string, std::string>>& files);

// The bytes of a fixture file under tests/fixtures.
std::string fixture(const std::string& name);

// The DRC report the stand-in answers with.
std::string standin_drc_report();

}  // namespace tracewell::testing
