// ipdr_exporter: files one IPDR document for a subscription group, or removes a group.
#include <cstdio>
#include <cstdlib>

#include "ipdr/export/exporter.h"

int main(int argc, char* argv[]) {
    int status = exporterMain(argc, argv);
    std::fflush(stdout);
    std::exit(status);
}
