#include "cli/dispatch.hpp"

#include "install/skill.hpp"
#include "ops/board.hpp"
#include "ops/library.hpp"
#include "service/endpoint.hpp"
#include "service/http.hpp"

namespace tracewell::cli {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// A group alternative holds the level below in `cmd`; a leaf does not.
template <class Node>
concept Group = requires(const Node& node) { node.cmd.value; };

// Descends through the groups to the leaf and hands it to `table`.
template <class Table, class Node>
Status visit_leaf(const Table& table, const Node& node) {
    return std::visit(
        [&](const auto& alternative) -> Status {
            if constexpr (Group<std::decay_t<decltype(alternative)>>) {
                return visit_leaf(table, alternative.cmd);
            } else {
                return table(alternative);
            }
        },
        node.value);
}

}  // namespace

// The one place where commands meet their operations.
Status dispatch(const Cmd& command) {
    const Overloaded table{
        [](const Cmd::Health&) { return service::run_health(); },
        [](const Cmd::Version&) { return service::run_version(); },
        [](const Cmd::Config&) { return service::run_config(); },
        [](const Cmd::Install& c) { return install::do_install(c.skill_only, c.completions_only); },
        // pcb, sch, sym, fp and model: one operation per leaf, chosen by type.
        [](const auto& leaf) { return ops::run(leaf); },
    };
    return visit_leaf(table, command);
}

}  // namespace tracewell::cli
