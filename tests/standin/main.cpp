// The stand-in service as a program: prints its base URL on the first line
// of standard output, then serves until interrupted or terminated.

#include <csignal>
#include <cstdio>
#include <pthread.h>

#include "standin_routes.hpp"

int main() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start

    tracewell::testing::TestServer server(tracewell::testing::standin_service());
    std::printf("%s\n", server.url().c_str());
    std::fflush(stdout);
    int signal_number = 0;
    sigwait(&stop, &signal_number);
    return 0;
}
