#include <csignal>

#include "cli/entry.hpp"

int main(int argc, char** argv) {
    // A write into a closed pipe then fails like any other write.
    std::signal(SIGPIPE, SIG_IGN);
    return tracewell::run(argc, argv);
}
