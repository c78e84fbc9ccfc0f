#pragma once
// The `install` command: the assistant skill from the wiki, then the bash
// completion file, each step selectable.

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace tracewell::install {

Status do_install(bool skill_only, bool completions_only);

// The text of SKILL.md from the wiki's page listing.
Result<std::string> fetch_skill_source();

// The skill text out of a page-listing body; the errors carry the one-line
// texts shown to the user.
Result<std::string> skill_source_from_listing(std::string_view body);

}  // namespace tracewell::install
