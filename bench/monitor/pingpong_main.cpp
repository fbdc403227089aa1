// moxe-pingpong: the bare loopback round trip of an ECHO call's bytes, the floor that the
// load generator's one-client figure is compared with.
//   moxe-pingpong [CALLS] [SECONDS]
#include "pingpong.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long calls = argc > 1 ? std::atol(argv[1]) : 100000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5;
    const auto f = moxe::bench::pingPong(calls, seconds);
    std::printf("ping-pong: %.0f calls/s  p50 %.1f us  p99 %.1f us\n", f.callsPerSecond, f.p50us,
                f.p99us);
    return 0;
}
