#pragma once
#include "load_common.h"

namespace moxe::bench {

// The physical floor of one call: a client and a server process on loopback exchanging the
// bytes of an ECHO call (request frame out, reply frame back) over blocking sockets, with no
// decoding and no service. Runs `calls` round trips or for `seconds`, whichever ends first.
Figures pingPong(long calls, double seconds);

} // namespace moxe::bench
