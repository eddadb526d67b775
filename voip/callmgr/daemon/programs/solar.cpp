// solar: the VoIP call manager daemon. A thin main over the daemon library.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    std::fprintf(stderr, "%s: the call manager is not built yet\n", argv[0]);
    return 1;
}
