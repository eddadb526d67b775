// wdt_listen: the unit's watchdog played for tests. It reads what the call manager writes
// to its watchdog (a FIFO, or an inherited pipe) and prints one line per event:
//   123 <ms>              a feed ("123" and a NUL), <ms> milliseconds since start
//   bad <hex> <ms>        bytes that are no feed
//   gap <gap-ms> <ms>     with --period: no feed for more than 1.5 x the period since the
//                         last one; the listener then ends with status 3
// It ends when the writer closes (status 0, or 1 when bad bytes came) or after --duration.
#pragma once

namespace watchdog {

// The program: wdt_listen (--fifo PATH | --fd N) [--period MS] [--duration MS].
int listenMain(int argc, char** argv);

}  // namespace watchdog
