// Times tracewell against curl doing the same work on loopback, alternating
// the two (A B A B …) after a warm-up pair, and prints medians, the median
// ratio tracewell/curl and the peak memory of each.
//
// usage: tracewell-bench TRACEWELL ROOTS_PEM [PAIRS]

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "process.hpp"
#include "standin_routes.hpp"
#include "test_server.hpp"

// The spawned child gets an explicit environment array in measure, so the current process's
// entries are copied from here.
extern char** environ;

namespace tw = tracewell::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 256 MiB (268,435,456 bytes) is the size of the download and upload bodies. Being a multiple of
// 8, it lets payload fill every byte with whole words.
constexpr std::size_t kLarge = 256u << 20;

// One run of one tool: the wall seconds from spawn to reap, and ru_maxrss as wait4 reports it.
// main treats that value as KiB and divides it by 1024.
struct Sample {
    double seconds;
    long max_rss_kib;
};

// Runs argv with `env` added, standard output to /dev/null, and measures
// wall time and the peak resident set of the process and its children.
Sample measure(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    // The child's environment is the current one followed by each entry of env as "key=value".
    // env_texts owns the strings, so envp stays valid until the spawn.
    std::vector<std::string> env_texts;
    for (char** e = environ; *e != nullptr; ++e) env_texts.emplace_back(*e);
    for (const auto& [k, v] : env) env_texts.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& t : env_texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    // This is a mutable copy, because posix_spawnp takes char* arguments and data() on the const
    // strings would give const char*.
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    // Both standard output and standard error go to /dev/null, so terminal writes never enter the
    // timing.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        std::fprintf(stderr, "bench: cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // This blocks until the child exits and fills usage. The elapsed time is read only afterwards,
    // so it covers the whole run including process creation.
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    // A tool that fails or dies by a signal ends the whole bench with status 1, so a fast failure
    // is never reported as a time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: %s failed (status %d)\n", args[0], status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// The values are taken by copy so the sort leaves the caller's vector alone. For example, {3, 1,
// 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Command {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
};

// One row of the table: the same work done by each tool. time_target is compared with the median
// of the per-pair ratios, and memory_limit only with tracewell's peak.
struct Workload {
    std::string name;
    Command tracewell;
    Command curl;
    double time_target;   // median ratio at most this
    double memory_limit;  // MiB, 0 when not checked
};

// The server alone: a raw client that sends the request (and an upload of
// `body_bytes` from `body_file`) and discards the answer as fast as it can,
// to show the server is not what is measured.
double server_alone(std::uint16_t port, const std::string& request, const std::string& body_file = {}) {
    // The clock covers socket creation and connect as well as the transfer. A failed connect
    // returns -1 instead of a time.
    const auto start = Clock::now();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    (void)!write(fd, request.data(), request.size());
    // One static 1 MiB buffer serves both the upload reads and the draining of the answer, and it
    // keeps that megabyte off the stack.
    static char buffer[1 << 20];
    // The body follows the header on the same connection, in chunks of up to 1 MiB. main's request
    // declares Content-Length kLarge, the size of the file serve wrote.
    if (!body_file.empty()) {
        const int in = open(body_file.c_str(), O_RDONLY);
        for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) (void)!write(fd, buffer, static_cast<std::size_t>(n));
        close(in);
    }
    // This reads until the server closes the connection (read returns 0) or an error occurs, and
    // the bytes are thrown away.
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each 8-byte word is the next state of a shift-and-xor generator started from seed, so seeds 1
// and 2 give the download and the upload different bytes. When size is not a multiple of 8, the
// last size % 8 bytes stay zero. The shared pointer lets every reply refer to the same bytes.
std::shared_ptr<const std::string> payload(std::size_t size, unsigned seed) {
    auto bytes = std::make_shared<std::string>(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* words = reinterpret_cast<std::uint64_t*>(bytes->data());
    for (std::size_t i = 0; i < size / 8; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        words[i] = x;
    }
    return bytes;
}

// Builds forty files, layer-0.gbr to layer-39.gbr, each grown past 512 KiB of coordinate lines
// from the fixed seed 42, and packs them with make_tar. That is about 20 MiB, and main learns the
// exact size from the ready line.
std::string gerber_archive() {
    std::vector<tw::TarEntry> files;
    std::uint64_t x = 42;
    for (int i = 0; i < 40; ++i) {
        std::string text = "%FSLAX46Y46*%\n%MOMM*%\n";
        while (text.size() < (512u << 10)) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            text += "X" + std::to_string(x % 100000000) + "Y" + std::to_string((x >> 20) % 100000000) + "D01*\n";
        }
        files.push_back({"layer-" + std::to_string(i) + ".gbr", text + "M02*\n"});
    }
    return tw::make_tar(files);
}

// The loopback servers, in a process of their own: the measured tools are
// started by a small process, since a child inherits the peak memory of the
// process that starts it. Writes "plain-port secure-port archive-bytes" when
// ready and serves until terminated.
[[noreturn]] void serve(int ready_fd, const fs::path& work) {
    // SIGTERM is blocked before the servers start their threads, which inherit the mask. The
    // signal then stays pending for sigwait instead of ending the process by default.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const std::string certs = std::string(TRACEWELL_TEST_DATA) + "/certs";
    const auto large = payload(kLarge, 1);
    const auto archive = std::make_shared<const std::string>(gerber_archive());
    tw::write_text(work / "upload.kicad_pcb", *payload(kLarge, 2));
    tw::write_text(work / "board.kicad_pcb", "(kicad_pcb)");
    // large and archive are captured by reference and stay alive because serve never returns.
    // Unknown paths get a 404 with the body "no".
    const tw::Handler handler = [&](const tw::Request& request) {
        tw::Reply reply;
        const std::string path = request.path();
        if (path == "/health") reply.body = "ok";
        else if (path == "/models/big.bin" || path == "/kicad/pcb/export/step") reply.shared_body = large;
        else if (path == "/kicad/pcb/export/gerbers") reply.shared_body = archive;
        else reply = tw::Reply::with_status(404, "Not Found", "no");
        return reply;
    };
    tw::TestServer plain(handler, std::nullopt, /*record=*/false);
    tw::TestServer secure(handler, tw::TlsFiles{certs + "/server.pem", certs + "/server.key"}, false);
    const std::string line = std::to_string(plain.port()) + " " + std::to_string(secure.port()) + " " +
                             std::to_string(archive->size()) + "\n";
    (void)!write(ready_fd, line.data(), line.size());
    close(ready_fd);
    int signal_number = 0;
    sigwait(&stop, &signal_number);
    // _exit ends the forked copy without running atexit handlers or flushing the stdio buffers it
    // inherited from the parent.
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TRACEWELL ROOTS_PEM [PAIRS]\n", argv[0]);
        return 2;
    }
    const std::string tracewell = fs::absolute(argv[1]).string();
    const std::string roots = fs::absolute(argv[2]).string();
    const int pairs = argc > 3 ? std::atoi(argv[3]) : 7;

    tw::TempDir work;
    int ready[2];
    if (pipe(ready) != 0) return 1;
    // The fork happens before any payload is built, so the 256 MiB bodies are allocated only in
    // the server child and never in main.
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        serve(ready[1], work.path());
    }
    // The parent drops its write end. If the child dies before writing, the read below then sees
    // end of file and reports that the servers did not start.
    close(ready[1]);
    char line[128] = {};
    if (read(ready[0], line, sizeof line - 1) <= 0) {
        std::fprintf(stderr, "bench: the servers did not start\n");
        return 1;
    }
    unsigned plain_port = 0, secure_port = 0;
    unsigned long long archive_size = 0;
    std::sscanf(line, "%u %u %llu", &plain_port, &secure_port, &archive_size);

    const std::string upload = (work / "upload.kicad_pcb").string();
    const std::string board = (work / "board.kicad_pcb").string();
    const std::string out = (work / "out.bin").string();
    const std::string gerbers = (work / "gerbers").string();
    fs::create_directories(gerbers);
    const std::string url = "http://127.0.0.1:" + std::to_string(plain_port);
    const std::string secure_url = "https://127.0.0.1:" + std::to_string(secure_port);
    const std::map<std::string, std::string> at_plain{{"KICAD_SERVICE_API", url}};
    const std::map<std::string, std::string> at_secure{{"KICAD_SERVICE_API", secure_url}};
    const double large_mib = static_cast<double>(kLarge) / (1 << 20);
    const double archive_mib = static_cast<double>(archive_size) / (1 << 20);

    // Each memory limit is the data a tool must hold plus 16 MiB: 256 + 16 = 272 for the download,
    // and 2 × 256 + 16 = 528 for the upload with its answer. The curl Gerbers run goes through sh
    // so that tar can unpack the stream, so its time includes the shell and tar.
    const std::vector<Workload> workloads{
        {"start-up (--version)", {{tracewell, "--version"}, {}}, {{"curl", "--version"}, {}}, 1.00, 0},
        {"small request (health)", {{tracewell, "health"}, at_plain}, {{"curl", "-s", url + "/health"}, {}}, 1.00, 0},
        {"256 MiB download to a file",
         {{tracewell, "model", "fetch", "big.bin", "--out", out}, at_plain},
         {{"curl", "-s", "-o", out, url + "/models/big.bin"}, {}}, 1.05, large_mib + 16},
        {"256 MiB upload, 256 MiB answer",
         {{tracewell, "pcb", "export", "step", upload, "--out", out}, at_plain},
         {{"curl", "-s", "-H", "Expect:", "--data-binary", "@" + upload, "-o", out, url + "/kicad/pcb/export/step"}, {}},
         1.05, 2 * large_mib + 16},
        {"Gerbers, " + std::to_string(static_cast<int>(archive_mib)) + " MiB in 40 files",
         {{tracewell, "pcb", "export", "gerbers", board, "--out", gerbers}, at_plain},
         {{"sh", "-c", "curl -s --data-binary @'" + board + "' " + url + "/kicad/pcb/export/gerbers | tar -x -C '" +
                           gerbers + "'"},
          {}},
         1.05, archive_mib + 16},
        {"small request over HTTPS", {{tracewell, "health"}, at_secure},
         {{"curl", "-s", "--cacert", roots, secure_url + "/health"}, {}}, 1.00, 0},
    };

    // The best of a few runs: the first ones warm the server's pages and threads.
    double download_alone = 1e9, upload_alone = 1e9;
    for (int i = 0; i < 3; ++i) {
        download_alone = std::min(download_alone, server_alone(static_cast<std::uint16_t>(plain_port),
                                                               "GET /models/big.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
        upload_alone = std::min(
            upload_alone, server_alone(static_cast<std::uint16_t>(plain_port),
                                       "POST /kicad/pcb/export/step HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                           std::to_string(kLarge) + "\r\n\r\n",
                                       upload));
    }
    std::printf("server alone, with a client that only sends and discards: 256 MiB download %.3f s, "
                "256 MiB upload and answer %.3f s\n\n",
                download_alone, upload_alone);
    std::printf("%-32s %12s %12s %8s %10s %10s  %s\n", "workload", "tracewell s", "curl s", "ratio", "tw MiB",
                "curl MiB", "target");

    // fastest maps each workload name to the smaller of its two medians, for the bottleneck lines
    // at the end.
    bool all_met = true;
    std::map<std::string, double> fastest;
    for (const Workload& w : workloads) {
        // One unmeasured run of each tool; neither its time nor its memory enters the results.
        measure(w.tracewell.argv, w.tracewell.env);  // warm-up pair
        measure(w.curl.argv, w.curl.env);
        std::vector<double> ours, theirs, ratios;
        long our_rss = 0, their_rss = 0;
        for (int i = 0; i < pairs; ++i) {
            const Sample a = measure(w.tracewell.argv, w.tracewell.env);
            const Sample b = measure(w.curl.argv, w.curl.env);
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
            // Ratios are taken per pair and their median is reported, not the ratio of the two
            // medians. For example, pairs at 1.02, 0.98 and 1.10 give 1.02.
            ratios.push_back(a.seconds / b.seconds);
            our_rss = std::max(our_rss, a.max_rss_kib);
            their_rss = std::max(their_rss, b.max_rss_kib);
        }
        const double ratio = median(ratios);
        fastest[w.name] = std::min(median(ours), median(theirs));
        const double our_mib = our_rss / 1024.0;
        const bool time_met = ratio <= w.time_target;
        // A limit of 0 skips the memory check. Only tracewell's peak is checked; curl's is printed
        // for comparison.
        const bool memory_met = w.memory_limit == 0 || our_mib <= w.memory_limit;
        all_met = all_met && time_met && memory_met;
        char target[96];
        std::snprintf(target, sizeof target, "ratio <= %.2f %s", w.time_target, time_met ? "met" : "MISSED");
        std::string verdict = target;
        if (w.memory_limit > 0) {
            std::snprintf(target, sizeof target, ", memory <= %.0f MiB %s", w.memory_limit, memory_met ? "met" : "MISSED");
            verdict += target;
        }
        std::printf("%-32s %12.4f %12.4f %8.3f %10.1f %10.1f  %s\n", w.name.c_str(), median(ours), median(theirs), ratio,
                    our_mib, their_rss / 1024.0, verdict.c_str());
        std::fflush(stdout);
    }
    // Indices 2 and 3 are the 256 MiB download and upload rows, matched with the server-alone
    // times for the same requests. Reordering workloads changes what gets compared.
    for (const auto& [name, alone] : {std::pair{workloads[2].name, download_alone}, std::pair{workloads[3].name, upload_alone}}) {
        // Example: 0.4 s alone against a 1.0 s median gives 40% and "not the bottleneck". A share
        // of 0.8 or more prints the warning instead.
        const double share = alone / fastest[name];
        std::printf("server alone takes %.0f%% of the faster tool's time for \"%s\": %s\n", 100 * share, name.c_str(),
                    share < 0.8 ? "not the bottleneck" : "it may be the bottleneck, read that row with care");
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::printf("\n%d pairs per workload after one warm-up pair; medians; peak memory is the largest of the runs.\n",
                pairs);
    std::printf(all_met ? "every target met\n" : "some targets missed\n");
    // Returns 0 even when targets are missed; the outcome shows only in the printed line.
    return 0;
}
