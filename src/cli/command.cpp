/*
 * Turns the parser's Matches tree into a typed Cmd. At each level, read_level moves out the chosen
 * subcommand's matches and runs the reader listed under its name. Group readers recurse and wrap
 * the result into their own variant, while leaf readers take their values through a FieldReader
 * and build the leaf. A failure comes back as a ReadError with fixed text: no subcommand, an
 * unknown one, or the first missing required value. Reading consumes the matches, so each value is
 * taken once.
 */
#include "cli/command.hpp"

#include <initializer_list>
#include <utility>

namespace tracewell::cli {

namespace {

// Takes a leaf's values out of its matches, remembering the first missing one.
class FieldReader {
public:
    explicit FieldReader(Matches& matches) : matches_(matches) {}

    // A missing value records an error only if none is recorded yet. It returns an empty string so
    // the leaf can still be built; finish then discards the leaf.
    std::string text(std::string_view id) {
        auto value = matches_.take_one(id);
        if (!value && !missing_) missing_ = ReadError{"the following required argument was not provided: " + std::string(id)};
        return value.value_or(std::string());
    }
    Path path(std::string_view id) { return Path(text(id)); }
    // Absence is not an error here, and nothing is recorded.
    std::optional<Path> optional_path(std::string_view id) {
        auto value = matches_.take_one(id);
        if (!value) return std::nullopt;
        return Path(std::move(*value));
    }
    std::vector<std::string> list(std::string_view id) { return matches_.take_all(id); }
    // This goes through text, so an absent switch counts as a missing value. Only the exact text
    // "true" reads as true.
    bool flag(std::string_view id) { return text(id) == "true"; }

    // Returns the built value only when every required read succeeded.
    template <class T>
    ReadResult<T> finish(T value) {
        if (missing_) return std::move(*missing_);
        return value;
    }

private:
    Matches& matches_;
    std::optional<ReadError> missing_;
};

// A plain function pointer; the captureless lambdas in the tables convert to it.
template <class T>
using LevelReader = ReadResult<T> (*)(Matches&);

// One level of the tree: the chosen subcommand's name picks its reader.
template <class T>
ReadResult<T> read_level(Matches& matches, std::initializer_list<std::pair<std::string_view, LevelReader<T>>> choices) {
    if (!matches.subcommand) return ReadError{"a subcommand is required but one was not provided"};
    // The name and the sub-matches are moved out, so the parent is left without a subcommand. The
    // sub-matches are freed when the chosen reader returns.
    const std::string name = std::move(matches.subcommand_name);
    const std::unique_ptr<Matches> sub = std::move(matches.subcommand);
    // A linear scan in table order; the first equal name is used.
    for (const auto& [choice, read] : choices) {
        if (choice == name) return read(*sub);
    }
    return ReadError{"the subcommand '" + name + "' wasn't recognized"};
}

// Wraps the result of the level below into this level's alternative.
template <class Outer, class Inner, class Wrap>
ReadResult<Outer> wrap(ReadResult<Inner> inner, Wrap make) {
    // An error from below passes up unchanged; only a value is wrapped by make.
    if (auto* error = std::get_if<ReadError>(&inner)) return std::move(*error);
    return make(std::move(std::get<Inner>(inner)));
}

template <class Leaf, class Level>
ReadResult<Level> file_out(Matches& m) {
    FieldReader r(m);
    return r.finish(Level{Leaf{{r.path("file"), r.optional_path("out")}}});
}

template <class Leaf, class Level>
ReadResult<Level> check(Matches& m) {
    FieldReader r(m);
    // Elements of a braced list are read left to right, so when file and format are both missing
    // the error names file. The inner braces fill the leaf's shared base struct.
    return r.finish(Level{Leaf{{r.path("file"), r.text("format"), r.optional_path("out")}}});
}

template <class Leaf>
ReadResult<PcbExportCmd> model_export(Matches& m) {
    FieldReader r(m);
    return r.finish(PcbExportCmd{Leaf{{r.path("file"), r.optional_path("out"), r.list("flags")}}});
}

ReadResult<PcbExportCmd> read_pcb_export(Matches& matches) {
    return read_level<PcbExportCmd>(matches, {
        {"svg", [](Matches& m) -> ReadResult<PcbExportCmd> {
             FieldReader r(m);
             return r.finish(PcbExportCmd{PcbExportCmd::Svg{r.path("file"), r.text("side"), r.optional_path("out")}});
         }},
        {"gerbers", file_out<PcbExportCmd::Gerbers, PcbExportCmd>},
        {"step", model_export<PcbExportCmd::Step>},
        {"glb", model_export<PcbExportCmd::Glb>},
        {"glb-zup", model_export<PcbExportCmd::GlbZup>},
    });
}

ReadResult<PcbCmd> read_pcb(Matches& matches) {
    return read_level<PcbCmd>(matches, {
        {"drc", check<PcbCmd::Drc, PcbCmd>},
        {"export", [](Matches& m) -> ReadResult<PcbCmd> {
             // export is a group, so this reader recurses one level and wraps the resulting
             // PcbExportCmd into PcbCmd::Export.
             return wrap<PcbCmd>(read_pcb_export(m), [](PcbExportCmd c) { return PcbCmd{PcbCmd::Export{std::move(c)}}; });
         }},
    });
}

ReadResult<SchExportCmd> read_sch_export(Matches& matches) {
    return read_level<SchExportCmd>(matches, {
        {"svg", file_out<SchExportCmd::Svg, SchExportCmd>},
        {"pdf", file_out<SchExportCmd::Pdf, SchExportCmd>},
        {"bom", file_out<SchExportCmd::Bom, SchExportCmd>},
    });
}

ReadResult<SchCmd> read_sch(Matches& matches) {
    return read_level<SchCmd>(matches, {
        {"erc", check<SchCmd::Erc, SchCmd>},
        {"export", [](Matches& m) -> ReadResult<SchCmd> {
             return wrap<SchCmd>(read_sch_export(m), [](SchExportCmd c) { return SchCmd{SchCmd::Export{std::move(c)}}; });
         }},
    });
}

ReadResult<SymCmd> read_sym(Matches& matches) {
    return read_level<SymCmd>(matches, {
        {"svg", [](Matches& m) -> ReadResult<SymCmd> {
             FieldReader r(m);
             return r.finish(SymCmd{SymCmd::Svg{r.text("library"), r.text("name"), r.optional_path("out")}});
         }},
        {"fetch", [](Matches& m) -> ReadResult<SymCmd> {
             FieldReader r(m);
             return r.finish(SymCmd{SymCmd::Fetch{r.text("library"), r.optional_path("out")}});
         }},
    });
}

ReadResult<FpCmd> read_fp(Matches& matches) {
    return read_level<FpCmd>(matches, {
        {"svg", [](Matches& m) -> ReadResult<FpCmd> {
             FieldReader r(m);
             return r.finish(FpCmd{FpCmd::Svg{r.text("library"), r.text("name"), r.optional_path("out")}});
         }},
        {"fetch", [](Matches& m) -> ReadResult<FpCmd> {
             FieldReader r(m);
             return r.finish(FpCmd{FpCmd::Fetch{r.text("library"), r.text("name"), r.optional_path("out")}});
         }},
    });
}

// Any values left in the matches are ignored, and these leaves cannot fail.
template <class Leaf>
ReadResult<Cmd> no_fields(Matches&) {
    return Cmd{Leaf{}};
}

}  // namespace

ReadResult<ModelCmd> ModelCmd::from_matches(Matches& matches) {
    return read_level<ModelCmd>(matches, {
        {"fetch", [](Matches& m) -> ReadResult<ModelCmd> {
             FieldReader r(m);
             return r.finish(ModelCmd{ModelCmd::Fetch{r.text("path"), r.optional_path("out")}});
         }},
    });
}

// The entry point for a whole command line: it reads from the root's subcommand down to one leaf.
ReadResult<Cmd> Cmd::from_matches(Matches& matches) {
    return read_level<Cmd>(matches, {
        {"health", no_fields<Cmd::Health>},
        {"version", no_fields<Cmd::Version>},
        {"config", no_fields<Cmd::Config>},
        {"pcb", [](Matches& m) -> ReadResult<Cmd> {
             return wrap<Cmd>(read_pcb(m), [](PcbCmd c) { return Cmd{Cmd::Pcb{std::move(c)}}; });
         }},
        {"sch", [](Matches& m) -> ReadResult<Cmd> {
             return wrap<Cmd>(read_sch(m), [](SchCmd c) { return Cmd{Cmd::Sch{std::move(c)}}; });
         }},
        {"sym", [](Matches& m) -> ReadResult<Cmd> {
             return wrap<Cmd>(read_sym(m), [](SymCmd c) { return Cmd{Cmd::Sym{std::move(c)}}; });
         }},
        {"fp", [](Matches& m) -> ReadResult<Cmd> {
             return wrap<Cmd>(read_fp(m), [](FpCmd c) { return Cmd{Cmd::Fp{std::move(c)}}; });
         }},
        {"model", [](Matches& m) -> ReadResult<Cmd> {
             return wrap<Cmd>(ModelCmd::from_matches(m), [](ModelCmd c) { return Cmd{Cmd::Model{std::move(c)}}; });
         }},
        {"install", [](Matches& m) -> ReadResult<Cmd> {
             FieldReader r(m);
             // Both switches go through flag, so each must be present in the matches.
             return r.finish(Cmd{Cmd::Install{r.flag("skill_only"), r.flag("completions_only")}});
         }},
    });
}

}  // namespace tracewell::cli
