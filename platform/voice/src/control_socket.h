// The control socket: a Unix datagram socket at the path VOICE_CONTROL, one command line
// per datagram (sent by voicectl), read without waiting whenever the library is called.
#pragma once

#include <string>
#include <vector>

namespace voicesim {

inline constexpr std::size_t kMaxDatagrams = 256;  // read per library call

class ControlSocket {
  public:
    ControlSocket() = default;
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Binds the socket at `path` (replacing a stale socket file there), readable by the
    // owner only. Returns an error text, or empty.
    std::string open(const std::string& path);
    void close();
    // The command lines that arrived since the last call.
    std::vector<std::string> receive();

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace voicesim
