#pragma once

#include <string_view>

namespace tracewell::service {

// The root certificates compiled into the program, as PEM text.
std::string_view compiled_in_roots();

}  // namespace tracewell::service
