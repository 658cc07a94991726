// zvhost plays the host of the library: it runs a script, and carries calls and values across.
#include "host/Module.hpp"
#include "lua/Boundary.hpp"
#include "lua/Interpreter.hpp"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: zvhost SCRIPT [ARG...]\n", stderr);
        return 2;
    }
    // A write past a file-size limit is to fail like any other, not to end the process.
    std::signal(SIGXFSZ, SIG_IGN);

    VXInitialize_zv_cache();
    const zvsvDiagnostic failure = zvhost::runScript({argv + 1, argv + argc});
    VXTerminate_zv_cache();

    if (failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", zvhost::describe(*failure).c_str());
        return 1;
    }
    return 0;
}
