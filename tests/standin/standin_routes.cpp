#include "standin_routes.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tracewell::testing {

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(TRACEWELL_TEST_DATA) / "fixtures";

// Turns each %XX with two hex digits into its byte, so "%2F" gives "/"; a '%' without two hex
// digits after it, such as a trailing "%4", is copied as is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

Reply not_found(const std::string& what) { return Reply::with_status(404, "Not Found", what + "\n"); }

// A binary glTF holding the fixture's JSON scene.
std::string glb(bool z_up) {
    std::string json = fixture("board.gltf.json");
    while (!json.empty() && json.back() == '\n') json.pop_back();
    // The Z-up variant adds a rotation by replacing the board node's JSON object, which must
    // appear in the fixture exactly as written here.
    if (z_up) {
        const std::string node = "{\"name\":\"board\"}";
        json.replace(json.find(node), node.size(), "{\"name\":\"board\",\"rotation\":[-0.7071068,0,0,0.7071068]}");
    }
    while (json.size() % 4 != 0) json += ' ';
    const auto u32 = [](std::uint32_t v) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return bytes;
    };
    // A 12-byte header (magic, version 2, total length), then one JSON chunk with an 8-byte header
    // (length, type); 101 bytes of JSON pad to 104, giving a total of 12 + 8 + 104 = 124.
    return "glTF" + u32(2) + u32(static_cast<std::uint32_t>(12 + 8 + json.size())) +
           u32(static_cast<std::uint32_t>(json.size())) + "JSON" + json;
}

std::string gerber_archive() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "gerbers")) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting fixes the member order, which directory iteration does not, so the archive bytes are
    // the same on every run.
    std::sort(names.begin(), names.end());
    std::vector<TarEntry> files;
    for (const std::string& name : names) files.push_back({name, fixture("gerbers/" + name)});
    return make_tar(files);
}

std::string erc_report() {
    return R"({"source":"stand-in","errors":0,"warnings":1,"violations":[)"
           R"({"severity":"warning","type":"pin_not_connected","description":"Pin 2 (passive) of R1 is not connected"}]})";
}

// Answers a POST that uploads a design file.
Reply design_route(const Request& request, std::string_view path, std::string_view query) {
    // Checked before the path, so an empty upload gets 422 even on an unknown route.
    if (request.body.empty()) return Reply::with_status(422, "Unprocessable Entity", "empty design file\n");
    if (path == "/kicad/pcb/drc") return Reply::ok(standin_drc_report());
    if (path == "/kicad/sch/erc") return Reply::ok(erc_report());
    if (path == "/kicad/pcb/export/svg") {
        // The whole query after "side=" must decode to top or bottom: "side=top&x=1" gives
        // "top&x=1" and a 400, and a query not starting with side= gives an empty side.
        const std::string side = percent_decode(query.starts_with("side=") ? query.substr(5) : "");
        if (side != "top" && side != "bottom") return Reply::with_status(400, "Bad Request", "unknown side '" + side + "'\n");
        return Reply::ok(fixture("board.svg"));
    }
    if (path == "/kicad/pcb/export/gerbers") return Reply::ok(gerber_archive());
    if (path == "/kicad/pcb/export/step") return Reply::ok(fixture("board.step"));
    if (path == "/kicad/pcb/export/glb") return Reply::ok(glb(false));
    if (path == "/kicad/pcb/export/glb-zup") return Reply::ok(glb(true));
    if (path == "/kicad/sch/export/svg") return Reply::ok(fixture("schematic.svg"));
    if (path == "/kicad/sch/export/pdf") return Reply::ok(fixture("schematic.pdf"));
    if (path == "/kicad/sch/export/bom") return Reply::ok(fixture("bom.csv"));
    return not_found("no such route");
}

// Answers a GET of the library routes.
Reply library_route(std::string_view path) {
    const auto segment_after = [&](std::string_view prefix) { return std::string(path.substr(prefix.size())); };
    if (path.starts_with("/sym/export/svg/") || path.starts_with("/fp/export/svg/")) {
        const bool symbol = path.starts_with("/sym/");
        const std::string rest = segment_after(symbol ? "/sym/export/svg/" : "/fp/export/svg/");
        // Splits at the first slash only: "Device/R" gives library "Device" and name "R", and a
        // name may keep later slashes.
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) return not_found("no such route");
        const std::string library = percent_decode(rest.substr(0, slash)), name = percent_decode(rest.substr(slash + 1));
        if (symbol && library == "Device" && name == "R") return Reply::ok(fixture("symbol.svg"));
        if (!symbol && library == "Resistor_SMD" && name == "R_0603_1608Metric") return Reply::ok(fixture("footprint.svg"));
        return not_found("unknown library item '" + library + ":" + name + "'");
    }
    if (path.starts_with("/symbols/") && path.ends_with(".kicad_sym")) {
        // Drops the 9 characters of "/symbols/" and the 10 of ".kicad_sym":
        // "/symbols/Device.kicad_sym" has 25 characters and leaves 6, "Device"; the two checks
        // above keep the length at 19 or more.
        const std::string library = percent_decode(path.substr(9, path.size() - 9 - 10));
        if (library == "Device") return Reply::ok(fixture("Device.kicad_sym"));
        return not_found("unknown library '" + library + "'");
    }
    if (path.starts_with("/footprints/")) {
        if (path == "/footprints/Resistor_SMD.pretty/R_0603_1608Metric.kicad_mod") {
            return Reply::ok(fixture("R_0603_1608Metric.kicad_mod"));
        }
        return not_found("unknown footprint");
    }
    if (path.starts_with("/models/")) {
        const std::string model = percent_decode(path.substr(8));
        if (model == "Resistor_SMD.3dshapes/R_0603_1608Metric.step") return Reply::ok(fixture("R_0603_1608Metric.step"));
        // Generated payloads of a chosen size, for measuring large transfers.
        if (model.starts_with("generated/") && model.ends_with(".bin")) {
            // stoull reads the digits after "generated/", so "generated/1048576.bin" asks for
            // 1048576 bytes; sizes are capped at 2^30.
            const std::size_t size = std::min<std::size_t>(std::stoull(model.substr(10)), std::size_t{1} << 30);
            std::string payload(size, '\0');
            // The bytes depend only on the index, so one size always yields the same payload.
            for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>((i * 31) ^ (i >> 12));
            return Reply::ok(std::move(payload));
        }
        return not_found("unknown model '" + model + "'");
    }
    return not_found("no such route");
}

}  // namespace

std::string fixture(const std::string& name) {
    std::ifstream in(kFixtures / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string standin_drc_report() {
    std::string violations;
    // Builds 23 violations, 2 clearance errors and then 21 silkscreen warnings, matching the
    // counts in the envelope; a comma goes before every entry but the first.
    for (int i = 1; i <= 23; ++i) {
        if (!violations.empty()) violations += ",";
        const bool error = i <= 2;
        violations += R"({"severity":")" + std::string(error ? "error" : "warning") + R"(","type":")" +
                      (error ? "clearance" : "silk_over_copper") + R"(","description":")" +
                      (error ? "Clearance violation between track and pad " : "Silkscreen clipped by solder mask ") +
                      std::to_string(i) + R"(","items":[]})";
    }
    return R"({"source":"stand-in","errors":2,"warnings":21,"violations":[)" + violations + "]}";
}

// Each member is a 512-byte header and then its content, zero-padded to a 512-byte boundary.
std::string make_tar(const std::vector<TarEntry>& entries) {
    std::string archive;
    for (const auto& [name, content, type, link] : entries) {
        char header[512] = {};
        std::snprintf(header, 100, "%s", name.c_str());
        std::snprintf(header + 157, 100, "%s", link.c_str());
        std::snprintf(header + 100, 8, "%07o", 0644);
        std::snprintf(header + 108, 8, "%07o", 0);
        std::snprintf(header + 116, 8, "%07o", 0);
        std::snprintf(header + 124, 12, "%011zo", content.size());
        std::snprintf(header + 136, 12, "%011o", 1767225600);  // 2026-01-01
        header[156] = type;
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // The checksum is the header's byte sum with its own 8 bytes counted as spaces; it is
        // written as six octal digits and a NUL, so the eighth byte stays a space.
        std::memset(header + 148, ' ', 8);
        unsigned checksum = 0;
        for (unsigned char c : header) checksum += c;
        std::snprintf(header + 148, 8, "%06o", checksum);
        archive.append(header, sizeof header);
        archive += content;
        // Pads to the next multiple of 512: 700 bytes of content get 324 zeros, and empty content
        // or content that fills whole blocks gets none.
        archive.append((512 - content.size() % 512) % 512, '\0');
    }
    archive.append(1024, '\0');
    return archive;
}

Handler standin_service() {
    return [](const Request& request) {
        // path() has already dropped the scheme and host of an absolute-form target; the query is
        // split off at the first '?', and with no '?' the whole target is the path.
        const std::string target = request.path();
        const std::size_t question = target.find('?');
        const std::string_view path = std::string_view(target).substr(0, question);
        const std::string_view query =
            question == std::string::npos ? std::string_view() : std::string_view(target).substr(question + 1);
        if (request.method == "GET" && path == "/health") return Reply::ok("ok");
        if (request.method == "GET" && path == "/version") {
            return Reply::ok(R"json({"service":"tracewell stand-in","kicad":"none: this stand-in runs no KiCad"})json");
        }
        // A POST outside /kicad/ falls through to 405, while every other GET goes to
        // library_route, which answers 404 for unknown paths.
        if (request.method == "POST" && path.starts_with("/kicad/")) return design_route(request, path, query);
        if (request.method == "GET") return library_route(path);
        return Reply::with_status(405, "Method Not Allowed", "method not allowed\n");
    };
}

}  // namespace tracewell::testing
