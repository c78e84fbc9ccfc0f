/*
 * Writes the fixed bash completion script under the given home folder, creating the folder chain
 * first, and notes the written path on standard error.
 */
#include "install/completions.hpp"

#include "common/files.hpp"
#include "common/text.hpp"

namespace tracewell::install {

const std::string_view kCompletionScript =
    "# tracewell bash completions\n"
    "_tracewell() {\n"
    "\tlocal cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
    "\tCOMPREPLY=($(compgen -W \"health version config pcb sch sym fp model install\" -- \"$cur\"))\n"
    "}\n"
    "complete -F _tracewell tracewell\n";

Status install_completions(std::string_view home) {
    const std::filesystem::path folder = join_path(home, ".bash_completion.d");
    const std::filesystem::path file = join_path(folder.native(), "tracewell");
    // The folder must exist before the write; any failure is returned unchanged and nothing is
    // printed.
    if (auto created = create_dir_all(folder); !created) return created;
    if (auto written = write_file(file, kCompletionScript); !written) return written;
    write_stderr("✓ completions at " + display(file) + "\n");
    return Ok{};
}

}  // namespace tracewell::install
