/*
 * Declares the typed command tree that the reader in command.cpp builds. Each level is a struct
 * holding one variant of its alternatives; groups hold the level below in cmd, and leaves hold
 * their values as fields. Leaves with the same arguments derive from a shared shape, so they
 * differ only by type, which lets dispatch choose an operation for each leaf.
 */
#pragma once
// The typed command value a successful parse yields. Each leaf holds its
// arguments as fields named after them; groups hold the level below.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/grammar.hpp"
#include "cli/parser.hpp"

namespace tracewell::cli {

using Path = std::filesystem::path;

// A failure of the reader: one of its fixed messages.
struct ReadError {
    std::string message;
};

// Holds the value on success, or a ReadError with one message on failure.
template <class T>
using ReadResult = std::variant<T, ReadError>;

// Shapes shared by several leaves.
struct FileOut {
    Path file;
    std::optional<Path> out;
};
struct CheckArgs {
    Path file;
    std::string format;
    std::optional<Path> out;
};
struct ModelExportArgs {
    Path file;
    std::optional<Path> out;
    std::vector<std::string> flags;
};

struct PcbExportCmd {
    struct Svg {
        Path file;
        std::string side;
        std::optional<Path> out;
    };
    // Empty derived structs give distinct leaf types with the same fields. They are built as
    // Gerbers{{file, out}}, with the inner braces filling the base.
    struct Gerbers : FileOut {};
    struct Step : ModelExportArgs {};
    struct Glb : ModelExportArgs {};
    struct GlbZup : ModelExportArgs {};
    std::variant<Svg, Gerbers, Step, Glb, GlbZup> value;
};

struct PcbCmd {
    struct Drc : CheckArgs {};
    struct Export {
        PcbExportCmd cmd;
    };
    std::variant<Drc, Export> value;
};

struct SchExportCmd {
    struct Svg : FileOut {};
    struct Pdf : FileOut {};
    struct Bom : FileOut {};
    std::variant<Svg, Pdf, Bom> value;
};

struct SchCmd {
    struct Erc : CheckArgs {};
    struct Export {
        SchExportCmd cmd;
    };
    std::variant<Erc, Export> value;
};

struct SymCmd {
    struct Svg {
        std::string library;
        std::string name;
        std::optional<Path> out;
    };
    struct Fetch {
        std::string library;
        std::optional<Path> out;
    };
    std::variant<Svg, Fetch> value;
};

struct FpCmd {
    struct Svg {
        std::string library;
        std::string name;
        std::optional<Path> out;
    };
    struct Fetch {
        std::string library;
        std::string name;
        std::optional<Path> out;
    };
    std::variant<Svg, Fetch> value;
};

struct ModelCmd {
    struct Fetch {
        std::string path;
        std::optional<Path> out;
    };
    // A variant with one alternative keeps the same shape as the other levels, so model is read
    // and dispatched like them.
    std::variant<Fetch> value;

    static ReadResult<ModelCmd> from_matches(Matches& matches);
};

struct Cmd {
    struct Health {};
    struct Version {};
    struct Config {};
    struct Pcb {
        PcbCmd cmd;
    };
    struct Sch {
        SchCmd cmd;
    };
    struct Sym {
        SymCmd cmd;
    };
    struct Fp {
        FpCmd cmd;
    };
    struct Model {
        ModelCmd cmd;
    };
    struct Install {
        // Both are false by default; the reader sets them from the two switches.
        bool skill_only = false;
        bool completions_only = false;
    };
    std::variant<Health, Version, Config, Pcb, Sch, Sym, Fp, Model, Install> value;

    static ReadResult<Cmd> from_matches(Matches& matches);
};

// command() builds a fresh command tree on every call.
struct Cli {
    Cmd cmd;

    // The command definition the parser reads.
    static CommandSpec command() { return command_tree(); }
};

}  // namespace tracewell::cli
