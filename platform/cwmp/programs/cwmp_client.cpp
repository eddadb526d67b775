// cwmp_client: the unit's TR-069 client played for tests (see cwmp/client.h).
#include "cwmp/client.h"

int main(int argc, char** argv) {
    return cwmp::clientMain(argc, argv);
}
