// The node identifier of the UUID generator: read from the node file, or made once from
// an MD5 digest of system information, time of day and host name and saved there.
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "ipdr/uuid.h"
#include "onu/md5.h"
#include "uuid_files.h"
#include "uuid_paths.h"

namespace {

std::uint8_t g_node[6];
bool g_nodeObtained = false;

void feedBigEndian(sipc_md5_state* md5, std::uint64_t value) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    sipc_md5_feed(md5, bytes, sizeof bytes);
}

}  // namespace

void getNodeSeed(std::uint8_t seed[16]) {
    sipc_md5_state md5;
    sipc_md5_start(&md5);

    struct sysinfo system;
    std::memset(&system, 0, sizeof system);
    sysinfo(&system);
    sipc_md5_feed(&md5, &system, sizeof system);

    struct timeval now {};
    gettimeofday(&now, nullptr);
    feedBigEndian(&md5, static_cast<std::uint64_t>(now.tv_sec));
    feedBigEndian(&md5, static_cast<std::uint64_t>(now.tv_usec));

    char hostName[257] = {};
    gethostname(hostName, 256);
    sipc_md5_feed(&md5, hostName, sizeof hostName);

    sipc_md5_finish(seed, &md5);
}

void getNodeIdentifier(std::uint8_t node[6]) {
    if (!g_nodeObtained) {
        if (!ipdr::detail::readUuidFile(ipdr::detail::kUuidNodeIdPath, g_node, sizeof g_node)) {
            std::uint8_t seed[16];
            getNodeSeed(seed);
            seed[0] |= 0x80;
            std::memcpy(g_node, seed, sizeof g_node);
            ipdr::detail::replaceUuidFile(ipdr::detail::kUuidNodeIdPath, g_node, sizeof g_node);
        }
        g_nodeObtained = true;
    }
    std::memcpy(node, g_node, sizeof g_node);
}
