// wdt_listen: the unit's watchdog played for tests (see watchdog/listen.h).
#include "watchdog/listen.h"

int main(int argc, char** argv) {
    return watchdog::listenMain(argc, argv);
}
