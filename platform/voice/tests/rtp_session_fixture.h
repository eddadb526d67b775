// A simulator with media on the wire (VOICE_RTP=1) and loopback endpoints for its sessions.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "simulator_fixture.h"
#include "voiceapi.h"

class RtpSessions : public Simulator {
  protected:
    // A UDP socket bound to a free loopback port, for a far end that only receives.
    struct Receiver {
        int fd = -1;
        uint16_t port = 0;
        Receiver() {
            fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof a;
            bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
            port = ntohs(a.sin_port);
        }
        ~Receiver() { close(fd); }
        // The next datagram within `timeout`, or empty.
        std::string next(std::chrono::milliseconds timeout) const {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return {};
            char buffer[2048];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
        }
    };

    static uint16_t freePort() { return Receiver().port; }

    void startMedia() {
        journal_ = dir_ / "journal";
        start({{"VOICE_RTP", "1"}, {"VOICE_JOURNAL", journal_.string()}});
    }

    // Session 0 of `chid` from 127.0.0.1:local to 127.0.0.1:remote with the payload type and
    // codec number given, as the phone core configures it.
    static void connect(int chid, uint16_t local, uint16_t remote, uint32_t pt, uint32_t codec) {
        vnh_rtp_config_t rtp{};
        rtp.chid = static_cast<uint32_t>(chid);
        rtp.remIp = htonl(INADDR_LOOPBACK);
        rtp.remPort = remote;
        rtp.extIp = htonl(INADDR_LOOPBACK);
        rtp.extPort = local;
        ASSERT_EQ(vnh_SetRtpConfig(&rtp), 0);
        vnh_payload_config_t payload{};
        payload.chid = static_cast<uint32_t>(chid);
        payload.codec_key = payload.codec_key2 = codec;
        payload.local_pt = payload.remote_pt = pt;
        payload.enable = 1;
        ASSERT_EQ(vnh_SetRtpPayloadType(&payload), 0);
    }

    // Channels 0 and 1 send to each other for about a second, 0 from 127.0.0.1:a with PCMU and
    // 1 from 127.0.0.1:b with PCMA; channel 1 starts first and stops last, once it has
    // received all that channel 0 sent (within a minute). The seconds between
    // the two starts and the first stop.
    double runBackToBack(uint16_t a, uint16_t b) {
        startMedia();
        connect(0, a, b, 0, 0);
        connect(1, b, a, 8, 1);
        // Channel 1 first: it receives all that channel 0 sends.
        EXPECT_EQ(vnh_SetRtpSessionState(1, 0, 3), 0);
        EXPECT_EQ(vnh_SetRtpSessionState(0, 0, 3), 0);
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(vnh_SetRtpSessionState(0, 0, 0), 0);
        vnh_rtp_statistics_t sent{}, received{};
        vnh_GetRtpRtcpStatistics(0, 0, 0, &sent);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            vnh_GetRtpRtcpStatistics(1, 0, 0, &received);
            if (received.rx_packets >= sent.tx_packets) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(vnh_SetRtpSessionState(1, 0, 0), 0);
        return seconds;
    }

    // The last journal line holding both texts.
    static std::string find(const std::vector<std::string>& journal, const std::string& a,
                            const std::string& b) {
        std::string found;
        for (const std::string& line : journal) {
            if (line.find("vnh_SetRtpSessionState") != std::string::npos &&
                line.find(a) != std::string::npos && line.find(b) != std::string::npos) {
                found = line;
            }
        }
        return found;
    }

    std::filesystem::path journal_;
};
