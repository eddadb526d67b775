// Fuzz target: the control FIFO's byte stream cut into lines at arbitrary read boundaries,
// each line classified as a command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "callmgr/fifo_command.h"
#include "callmgr/fifo_line_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the read size, as reads of any size may come.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    callmgr::FifoLineBuffer buffer;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        callmgr::FifoLineBuffer::Result result = buffer.feed(bytes.substr(at, chunk));
        for (const std::string& line : result.lines) {
            if (line.empty() || line.size() > callmgr::FifoLineBuffer::kMaxLine) std::abort();
            if (line.find('\n') != std::string::npos) std::abort();
            const callmgr::FifoCommand command = callmgr::classifyFifoToken(line);
            if (command.kind == callmgr::FifoCommandKind::keyString)
                for (char c : line) (void)callmgr::keyStringButton(c);
            (void)callmgr::productTestRequest(line);
        }
        if (buffer.pending().size() > callmgr::FifoLineBuffer::kMaxLine) std::abort();
    }
    return 0;
}
