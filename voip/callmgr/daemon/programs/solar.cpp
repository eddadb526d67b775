// solar: the VoIP call manager daemon. A thin main over the daemon library.
#include "callmgr/app_main.h"

int main(int argc, char** argv) {
    return solar_main(argc, argv);
}
