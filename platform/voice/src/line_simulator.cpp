// The simulated lines: timed command queue, ready events and canned answers.
#include "line_simulator.h"

namespace voicesim {

bool LineSimulator::schedule(int64_t due, const Command& command) {
    // At the limit the command is dropped and the caller learns of it only through the result.
    if (pending_.size() >= kMaxPending) return false;
    pending_.emplace(due, Pending{command, 0});
    return true;
}

std::optional<int> LineSimulator::apply(int64_t now) {
    while (!pending_.empty() && pending_.begin()->first <= now) {
        // Copied, because the erase destroys the queued element. Erasing first also means an end
        // command is not met again on the next call.
        const Pending next = pending_.begin()->second;
        pending_.erase(pending_.begin());
        if (next.command.op == Op::End) return static_cast<int>(next.command.value);
        applyOne(next);
    }
    return std::nullopt;
}

void LineSimulator::applyOne(const Pending& pending) {
    const Command& c = pending.command;
    Line& line = lines_[c.chid];
    switch (c.op) {
        case Op::FxsEvent:
            line.fxs.push_back(static_cast<int>(c.value));
            break;
        case Op::FxoEvent:
            line.fxo.push_back(static_cast<int>(c.value));
            break;
        case Op::DspEvent:
            // Scripted events carry round 0 and always pass. A caller ID's end event is dropped if
            // that caller ID was stopped or replaced by a newer one in the meantime.
            if (pending.callerIdRound != 0 && pending.callerIdRound != line.callerIdRound) break;
            line.dsp[c.sid].push_back({c.value, c.value2});
            break;
        case Op::Rfc2833Event:
            line.rfc2833[c.sid].push_back(c.value);
            break;
        case Op::FaxEvent:
            line.fax.push_back({c.value, c.value2});
            break;
        case Op::FaxEnd:
            ++line.faxEnds;
            break;
        case Op::Resources:
            line.resourcesFree = c.value != 0;
            break;
        case Op::Daa:
            line.daaResult = static_cast<int>(c.value);
            break;
        case Op::PortStatus:
            line.portStatus = c.value;
            break;
        case Op::Link:
            linkStatus_ = c.value;
            break;
        case Op::End:
            break;
    }
}

void LineSimulator::startCallerId(int chid, bool fsk, int64_t now) {
    Line& line = lines_[chid];
    line.callerIdUntil = now + callerIdMs_;
    ++line.callerIdRound;
    // Round 0 marks scripted events, so the counter skips it when it wraps.
    if (line.callerIdRound == 0) line.callerIdRound = 1;
    Command end{Op::DspEvent, chid, 0, fsk ? kDspFskCidEnd : kDspDtmfCidEnd, 0};
    // If the queue is full no end event is queued, but callerIdUntil still runs out by itself.
    if (pending_.size() < kMaxPending) {
        pending_.emplace(line.callerIdUntil, Pending{end, line.callerIdRound});
    }
}

void LineSimulator::stopCallerId(int chid) {
    Line& line = lines_[chid];
    line.callerIdUntil = -1;
    // The end event stays in pending_; the new round makes applyOne discard it when it comes due.
    ++line.callerIdRound;
    if (line.callerIdRound == 0) line.callerIdRound = 1;
}

bool LineSimulator::callerIdSending(int chid, int64_t now) const {
    // Started at 1000 with 200 ms, it is sending at 1199 and no longer at 1200, the moment the end
    // event is due.
    return now < lines_[chid].callerIdUntil;
}

}  // namespace voicesim
