#pragma once
// Unpacking a tar archive held in memory, with the system `tar`.

#include <filesystem>
#include <string_view>

#include "common/error.hpp"

namespace tracewell::output {

// Creates `destination` (and its parents), writes the archive to a temporary
// file and runs `tar -xf <file> -C <destination>`. The temporary file is
// gone when this returns, whatever happened.
Status extract_tarball(std::string_view archive, const std::filesystem::path& destination);

}  // namespace tracewell::output
