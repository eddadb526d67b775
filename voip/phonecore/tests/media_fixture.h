// A line with one call ready for media, the voice stand-in journaling every call into a
// file of the test's own, and a configuration copy with the test's settings.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "config_segment.h"
#include "line_fixture.h"
#include "onu/testing/temp_root.h"
#include "sipcore/text.h"
#include "voicesim.h"

namespace phonecore::testing {

class MediaTest : public ::testing::Test {
  protected:
    void SetUp() override { startJournal(); }
    void TearDown() override {
        unsetenv("VOICE_JOURNAL");
        voicesim_reset();
    }

    void startJournal() {
        journal_ = (root_.path() / "voice.jsonl").string();
        setenv("VOICE_JOURNAL", journal_.c_str(), 1);
        voicesim_reset();
    }

    // The configuration copy from these settings (before the line is made).
    void configure(const std::vector<std::string>& settings, int lines = 1) {
        segment_ = std::make_unique<ConfigSegment>(root_.path(), settings, lines);
        ASSERT_TRUE(segment_->ready());
    }

    // Makes the line's call of `slot` ready for audio towards 198.51.100.7:4000 (PCMU,
    // telephone events 101) from local port 7000 + 2 x session on 192.0.2.1.
    void readyAudio(TestLine& line, int slot = 0) {
        tessivo_call& call = *line.lc.call[slot];
        sipc_mem_release(call.sdpctx->rtp_localip);
        call.sdpctx->rtp_localip = sipc_str_duplicate(line.lc.ipv6 ? "2001:db8::1" : "192.0.2.1");
        tessivo_stream_params& audio = call.audio;
        audio.ready = 1;
        audio.local_port = line.lc.rtp_base_port + 2 * tessivo_dsp_session(slot);
        audio.remote_port = 4000;
        strcpy(audio.remote_addr, line.lc.ipv6 ? "2001:db8::7" : "198.51.100.7");
        audio.pt = audio.remote_pt = audio.codec_key = 0;
        audio.dtmf_local_pt = audio.dtmf_remote_pt = 101;
    }

    // The journal's lines since the last call, then starts it afresh.
    std::vector<std::string> journal() {
        std::vector<std::string> lines;
        FILE* file = fopen(journal_.c_str(), "r");
        if (file) {
            char text[4096];
            while (fgets(text, sizeof text, file)) {
                std::string line = text;
                if (!line.empty() && line.back() == '\n') line.pop_back();
                lines.push_back(line);
            }
            fclose(file);
        }
        unlink(journal_.c_str());
        voicesim_reset();
        return lines;
    }

    onu::testing::TempRoot root_;
    std::unique_ptr<ConfigSegment> segment_;
    std::string journal_;
};

}  // namespace phonecore::testing
