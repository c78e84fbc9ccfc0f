#pragma once

#include <string>
#include <string_view>

namespace tracewell::service {

// The reason phrase registered for `code`, or empty when there is none.
std::string_view registered_reason(long code);

// "404 Not Found"; "599 <unknown status code>" for an unregistered code.
std::string status_text(long code);

}  // namespace tracewell::service
