/*
 * Installs the assistant skill file and the completion script under $HOME. The skill text comes
 * from one GET of the wiki's page listing, picked out of the JSON by skill_source_from_listing.
 * When that fetch or decode fails, an existing SKILL.md is kept. do_install runs the skill step
 * and then the completion step, stopping at the first one that fails.
 */
#include "install/skill.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "build_config.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "install/completions.hpp"
#include "service/http.hpp"
#include "service/status_text.hpp"

namespace tracewell::install {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kNoPage = "no app/tracewell page on the wiki";

// "HTTP status client error (404 Not Found) for url (…)".
std::string status_error(const service::Response& response) {
    // Uses the server's own reason phrase when one came; otherwise it uses the code's standard
    // text from status_text.
    const std::string status = response.reason.empty()
                                   ? service::status_text(response.status)
                                   : std::to_string(response.status) + " " + response.reason;
    // Only codes 400 to 599 reach this function, so anything below 500 is a client error.
    const char* kind = response.status < 500 ? "HTTP status client error" : "HTTP status server error";
    return std::string(kind) + " (" + status + ") for url (" + response.url + ")";
}

bool has_string(const Json& entry, const char* key, std::string_view wanted) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
}

Status install_skill(std::string_view home) {
    const std::filesystem::path folder = join_path(home, ".claude/skills/tracewell");
    const std::filesystem::path file = join_path(folder.native(), "SKILL.md");
    // The folder is created before the fetch, so it remains even when the fetch fails and no file
    // is written.
    if (auto created = create_dir_all(folder); !created) return created;

    auto text = fetch_skill_source();
    if (text) {
        if (auto written = write_file(file, *text); !written) return written;
        write_stderr("✓ skill fetched from wiki → " + display(file) + "\n");
        return Ok{};
    }
    const std::string& reason = text.error().message;
    // A failed fetch is fatal only when there is no earlier SKILL.md to keep. Otherwise a warning
    // is printed and the step succeeds.
    if (!path_exists(file)) {
        return Error{"could not fetch SKILL.md from wiki and no existing skill to keep: " + reason, {}};
    }
    write_stderr("! wiki fetch failed (" + reason + ") — keeping existing " + display(file) + "\n");
    return Ok{};
}

}  // namespace

Result<std::string> skill_source_from_listing(std::string_view body) {
    // Without exceptions, bad JSON comes back marked as discarded instead of throwing.
    const Json document = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return Error{"error decoding response body", {}};

    const Json* pages = nullptr;
    if (document.is_object()) {
        auto it = document.find("pages");
        if (it != document.end() && it->is_array()) pages = &*it;
    }
    // Two shapes are accepted: an object with a "pages" array, or a bare array. An object whose
    // "pages" member is missing or not an array gets the unexpected-shape error.
    if (pages == nullptr && document.is_array()) pages = &document;
    if (pages == nullptr) return Error{"wiki /api/v1/pages returned unexpected shape", {}};

    // Only the first entry with slug "tracewell" and type "app" counts. An empty or non-string
    // skill_source there is an error, not a reason to keep looking.
    for (const Json& entry : *pages) {
        if (!entry.is_object() || !has_string(entry, "slug", "tracewell") || !has_string(entry, "type", "app")) {
            continue;
        }
        auto source = entry.find("skill_source");
        if (source == entry.end() || !source->is_string() || source->get_ref<const std::string&>().empty()) {
            return Error{"wiki page has empty skill_source — publisher needs to run "
                         "`norvik-wiki page edit --field skill-source`",
                         {}};
        }
        return source->get<std::string>();
    }
    return Error{std::string(kNoPage), {}};
}

Result<std::string> fetch_skill_source() {
    const std::string url = std::string(build::kWikiUrl) + "/api/v1/pages";
    service::Exchange exchange = service::http_client().get(url);
    if (const auto* failure = std::get_if<service::TransportFailure>(&exchange)) {
        return Error{failure->describe(), {}};
    }
    const auto& response = std::get<service::Response>(exchange);
    // A 4xx or 5xx answer becomes an error; any other status has its body parsed as the listing.
    if (response.status >= 400 && response.status <= 599) return Error{status_error(response), {}};
    return skill_source_from_listing(response.body);
}

Status do_install(bool skill_only, bool completions_only) {
    const char* home = std::getenv("HOME");
    // An unset $HOME and one that is not valid UTF-8 give the same error.
    if (home == nullptr || !is_valid_utf8(home)) return Error{"no $HOME", {}};
    if (!completions_only) {
        if (auto installed = install_skill(home); !installed) return installed;
    }
    if (!skill_only) {
        if (auto installed = install_completions(home); !installed) return installed;
    }
    return Ok{};
}

}  // namespace tracewell::install
