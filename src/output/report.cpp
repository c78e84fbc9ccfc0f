/*
 * Builds a short text summary of a JSON rule-check report: a counts line, up to 20 finding lines,
 * and a count of the rest. Each member is read defensively, so a missing or wrongly typed field
 * falls back to zero, "?" or empty text instead of failing.
 */
#include "output/report.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace tracewell::output {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kListedFindings = 20;

// A member of `object` that is a JSON integer written without sign, fraction
// or exponent and fits 64 unsigned bits.
std::optional<std::uint64_t> count_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    // is_number_unsigned rejects negative and floating values, so -1 or 3.0 count as absent.
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::string string_member(const Json& object, const char* key, std::string fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

// A finding's text: its description; its message only when it has no
// description at all; empty when the description is not a string.
std::string finding_text(const Json& finding) {
    if (!finding.is_object()) return {};
    if (finding.contains("description")) return string_member(finding, "description", {});
    return string_member(finding, "message", {});
}

}  // namespace

std::optional<std::string> summarize_check_report(std::string_view report) {
    const Json document = Json::parse(report.begin(), report.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return std::nullopt;

    const std::uint64_t errors = count_member(document, "errors").value_or(0);
    // "warning" is only a fallback, used when "warnings" is absent or not a count.
    const std::uint64_t warnings =
        count_member(document, "warnings").value_or(count_member(document, "warning").value_or(0));
    // Without a "count", the total is errors plus warnings; for example, 3 and 4 give 7.
    const std::uint64_t total = count_member(document, "count").value_or(errors + warnings);

    std::string out = "errors: " + std::to_string(errors) + "  warnings: " + std::to_string(warnings) +
                      "  total: " + std::to_string(total) + "\n";
    if (!document.is_object()) return out;
    auto violations = document.find("violations");
    if (violations == document.end() || !violations->is_array()) return out;

    std::size_t listed = 0;
    for (const Json& finding : *violations) {
        // The check runs before the increment, so exactly 20 entries print and the 21st stops the
        // loop.
        if (listed++ == kListedFindings) break;
        out += "  [" + string_member(finding, "severity", "?") + "] " + string_member(finding, "type", "?") + ": " +
               finding_text(finding) + "\n";
    }
    // With 25 findings, 20 are listed and the last line reads "… 5 more".
    if (violations->size() > kListedFindings) {
        out += "  … " + std::to_string(violations->size() - kListedFindings) + " more\n";
    }
    return out;
}

}  // namespace tracewell::output
