#pragma once
// Which service base URL is in effect, and the `config` report of it.

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace tracewell::service {

// The base URL for the next request: `KICAD_SERVICE_API` when set to UTF-8
// text, else the production URL; trailing "/" removed. Read afresh each call.
std::string base_url();

// `url` with the password of its user information shown as "***".
std::string mask_password(std::string_view url);

// The `config` command: three report lines on standard output.
Status run_config();

}  // namespace tracewell::service
