// SDP reading and writing speed on the offers of a SIP message corpus (the bodies of the
// messages whose Content-Type is application/sdp) and on built-in offers, plus how reading
// scales with the number of lines.
//
//   sipcore_sdp_bench [--corpus=DIR] [Google Benchmark flags]
// DIR defaults to ../shared/bench/sip/corpus beside the source tree; without it only the
// built-in offers run.
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sipcore/alloc.h"
#include "sipcore/sdp_message.h"
#include "sipcore/trace.h"

namespace {

// One offer is audio with four payload types, the other a T.38 fax offer made almost wholly of
// attribute lines without any rtpmap.
const char* const kBuiltIn[] = {
    "v=0\r\no=- 3799 3799 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 192.0.2.10\r\nt=0 0\r\n"
    "m=audio 40000 RTP/AVP 0 8 18 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\na=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\na=ptime:20\r\na=sendrecv\r\n",
    "v=0\r\no=gw 1 2 IN IP4 198.51.100.20\r\ns=-\r\nc=IN IP4 198.51.100.20\r\nt=0 0\r\n"
    "m=image 30002 udptl t38\r\na=T38FaxVersion:0\r\na=T38maxBitRate:14400\r\n"
    "a=T38FaxFillBitRemoval:0\r\na=T38FaxTranscodingMMR:0\r\na=T38FaxTranscodingJBIG:0\r\n"
    "a=T38FaxRateManagement:transferredTCF\r\na=T38FaxMaxBuffer:72\r\n"
    "a=T38FaxMaxDatagram:316\r\na=T38FaxUdpEC:t38UDPRedundancy\r\n",
};

// The body of a SIP message whose Content-Type is application/sdp; empty otherwise.
std::string sdpBody(const std::string& message) {
    // The first empty line ends the headers. A message without one yields an empty string, which
    // corpusOffers passes over.
    std::size_t end = message.find("\r\n\r\n");
    if (end == std::string::npos) return {};
    std::istringstream headers(message.substr(0, end));
    std::string line;
    bool sdp = false;
    // -1 stands for no length header seen. It has to differ from a stated length of 0, which cuts
    // the body to nothing.
    long length = -1;
    while (std::getline(headers, line)) {
        // A status line without a colon is skipped here. "INVITE sip:bob@h SIP/2.0" gives the name
        // "INVITE sip", which matches neither header below.
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        // "c" and "l" are the compact SIP forms of these header names. When a header is repeated,
        // the last one decides.
        if (strcasecmp(name.c_str(), "Content-Type") == 0 || strcasecmp(name.c_str(), "c") == 0)
            sdp = value.find("application/sdp") != std::string::npos;
        // strtol skips the blank after the colon and stops at the carriage return that getline
        // leaves on the line, so " 120\r" gives 120.
        if (strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "l") == 0)
            length = std::strtol(value.c_str(), nullptr, 10);
    }
    std::string body = message.substr(end + 4);
    // The length can only shorten the body: with a length of 120, a rest of 150 bytes is cut to
    // 120 and one of 100 bytes is kept whole.
    if (length >= 0 && static_cast<std::size_t>(length) < body.size()) body.resize(length);
    return sdp ? body : std::string();
}

std::vector<std::string> corpusOffers(const std::filesystem::path& folder) {
    std::vector<std::string> offers;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty range instead
    // of an exception, and main then runs the built-in offers alone. The order of the offers is
    // whatever the file system lists.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string message((std::istreambuf_iterator<char>(in)), {});
        if (std::string body = sdpBody(message); !body.empty()) offers.push_back(body);
    }
    return offers;
}

std::size_t totalSize(const std::vector<std::string>& offers) {
    std::size_t bytes = 0;
    for (const auto& offer : offers) bytes += offer.size();
    return bytes;
}

void parseWrite(benchmark::State& state, const std::vector<std::string>& offers) {
    for (auto _ : state) {
        for (const auto& offer : offers) {
            sdp_message_record* sdp = nullptr;
            char* text = nullptr;
            if (sdp_message_create(&sdp) != 0 ||
                sdp_message_parse_buffer(sdp, offer.data(), offer.size()) != 0 ||
                sdp_message_to_str(sdp, &text) != 0)
                state.SkipWithError("an offer was refused");
            benchmark::DoNotOptimize(text);
            sipc_mem_release(text);
            sdp_message_destroy(sdp);
        }
    }
    // Rates count offers, not iterations: 1000 iterations over the two built-in offers make 2000
    // items. The sizes are summed here, after the loop, so that work is not timed.
    state.SetItemsProcessed(state.iterations() * offers.size());
    state.SetBytesProcessed(state.iterations() * totalSize(offers));
}

// This is the loop of parseWrite without the writer, so the gap between the two on the same offers
// is the cost of writing and releasing the text.
void parseOnly(benchmark::State& state, const std::vector<std::string>& offers) {
    for (auto _ : state) {
        for (const auto& offer : offers) {
            sdp_message_record* sdp = nullptr;
            if (sdp_message_create(&sdp) != 0 ||
                sdp_message_parse_buffer(sdp, offer.data(), offer.size()) != 0)
                state.SkipWithError("an offer was refused");
            benchmark::DoNotOptimize(sdp);
            sdp_message_destroy(sdp);
        }
    }
    state.SetItemsProcessed(state.iterations() * offers.size());
    state.SetBytesProcessed(state.iterations() * totalSize(offers));
}

// One media with n attribute lines: reading time should grow in step with n.
void parseManyLines(benchmark::State& state) {
    // The text is built once, ahead of the timed loop. The running number keeps the attribute
    // lines distinct.
    std::string text = "v=0\r\no=- 1 1 IN IP4 h\r\ns=-\r\nt=0 0\r\nm=audio 1 RTP/AVP 0\r\n";
    for (long i = 0; i < state.range(0); ++i) text += "a=fmtp:" + std::to_string(i) + "\r\n";
    for (auto _ : state) {
        sdp_message_record* sdp = nullptr;
        if (sdp_message_create(&sdp) != 0 ||
            sdp_message_parse_buffer(sdp, text.data(), text.size()) != 0)
            state.SkipWithError("refused");
        sdp_message_destroy(sdp);
    }
    // Complexity() in main needs this n for each run to fit a growth curve to the times.
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * text.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path corpus =
        std::filesystem::path(ONU_SOURCE_DIR) / "../shared/bench/sip/corpus";
    std::vector<char*> rest;
    // The loop starts at 0 so that the program name stays first in rest, where Initialize expects
    // it.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            corpus = argv[i] + 9;
        else
            rest.push_back(argv[i]);
    }
    // The reader's diagnostics (most offers carry no e= or p= line) are dropped.
    static constexpr sipc_trace_handler kDropped{nullptr, nullptr};
    // The handler is handed over by address, so kDropped is static and outlives every benchmark
    // run.
    sipc_trace_set_handler(&kDropped);

    static std::vector<std::string> builtIn(std::begin(kBuiltIn), std::end(kBuiltIn));
    static std::vector<std::string> offers = corpusOffers(corpus);
    if (offers.empty())
        std::cerr << "no SDP offers in " << corpus << ": only the built-in offers run\n";
    else
        std::cerr << offers.size() << " SDP offer(s), " << totalSize(offers) << " bytes, from "
                  << corpus << "\n";

    benchmark::RegisterBenchmark("SdpParseWrite/built-in", parseWrite, builtIn);
    benchmark::RegisterBenchmark("SdpParse/built-in", parseOnly, builtIn);
    if (!offers.empty()) {
        benchmark::RegisterBenchmark("SdpParseWrite/corpus", parseWrite, offers);
        benchmark::RegisterBenchmark("SdpParse/corpus", parseOnly, offers);
    }
    // The sizes run are 10, 100, 1000, 10000 and 100000 lines.
    benchmark::RegisterBenchmark("SdpParseLines", parseManyLines)
        ->RangeMultiplier(10)
        ->Range(10, 100000)
        ->Complexity();

    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
