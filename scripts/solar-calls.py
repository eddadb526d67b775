#!/usr/bin/env python3
"""solar-calls.py: drives the handsets of a running solar (through the voice stand-in's
control socket) and times it from outside, for scripts/bench-solar-calls.sh.

  solar-calls.py soak CALLS     calls to 1002 on lines 0 and 1 in turn, each talked for a
                                second; prints the failures and the off-hook-to-dial-tone
                                and digit-to-ringback times
  solar-calls.py hash COUNT     numbers ended with '#' on line 0 (0123#); prints the times
                                at which the line reported the '#' (seconds since the epoch),
                                one a line, to be set against the wire's INVITEs

Environment: ONU_ROOT (the daemon's root: voice.sock, voice.jsonl), VOICECTL.
"""
import os
import subprocess
import sys
import time

ROOT = os.environ["ONU_ROOT"]
VOICECTL = os.environ["VOICECTL"]
SOCKET = os.path.join(ROOT, "voice.sock")
JOURNAL = os.path.join(ROOT, "voice.jsonl")


class Journal:
    """The voice journal from its current end on; each wait looks at the lines after the one
    the last wait found."""

    def __init__(self):
        self.file = open(JOURNAL, "r")
        self.file.seek(0, os.SEEK_END)
        self.partial = ""
        self.lines = []  # (arrival time, line) read but not yet looked at

    def wait(self, *parts, timeout=5.0):
        """The time at which a line holding every part came, or None."""
        deadline = time.monotonic() + timeout
        while True:
            while self.lines:
                arrived, line = self.lines.pop(0)
                if all(p in line for p in parts):
                    return arrived
            if time.monotonic() >= deadline:
                return None
            chunk = self.file.read()
            if not chunk:
                time.sleep(0.001)
                continue
            now = time.monotonic()
            pieces = (self.partial + chunk).split("\n")
            self.partial = pieces.pop()
            self.lines.extend((now, line) for line in pieces)


def voice(*words):
    subprocess.run([VOICECTL, "-s", SOCKET] + list(words), check=True, stdout=subprocess.DEVNULL)


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def soak(calls):
    journal = Journal()
    tone_ms, ring_ms, failures = [], [], 0
    for n in range(calls):
        line = str(n % 2)
        chid = '"chid":' + line + ","
        # A hook change is there for the line's next poll at once; the time counts the
        # daemon's polling and its answer (and voicectl's few milliseconds).
        start = time.monotonic()
        voice("hook", line, "off")
        tone = journal.wait('"vnh_SetPlayTone"', chid, '"play":1')
        if tone is not None:
            tone_ms.append((tone - start) * 1000)
        # A key is reported after the stand-in has played it for its DTMF duration: the
        # time counts from the report of the last key.
        voice("digits", line, "1002")
        journal.wait('"vnh_GetFxsEvent"', chid, '"event":0')
        journal.wait('"vnh_GetFxsEvent"', chid, '"event":0')
        dialled = journal.wait('"vnh_GetFxsEvent"', chid, '"event":2')
        ring = journal.wait('"vnh_SetPlayTone"', chid, '"tone":16,"play":1', timeout=5)
        if ring is not None and dialled is not None:
            ring_ms.append((ring - dialled) * 1000)
        media = journal.wait('"vnh_SetRtpSessionState"', chid, '"state":3', timeout=5)
        if media is None:
            failures += 1
            print(f"call {n + 1} on line {line}: not connected", file=sys.stderr)
        time.sleep(1.0)
        voice("hook", line, "on")
        if journal.wait('"vnh_SetRtpSessionState"', chid, '"state":0', timeout=5) is None and media:
            failures += 1
            print(f"call {n + 1} on line {line}: media not stopped", file=sys.stderr)
        time.sleep(0.3)
    print(f"calls {calls} failures {failures}")
    print(f"off hook to dial tone ms: median {percentile(tone_ms, 0.5):.1f} "
          f"p95 {percentile(tone_ms, 0.95):.1f} max {max(tone_ms, default=float('nan')):.1f}")
    print(f"last digit reported to ringback ms: median {percentile(ring_ms, 0.5):.1f} "
          f"p95 {percentile(ring_ms, 0.95):.1f} max {max(ring_ms, default=float('nan')):.1f}")
    return 1 if failures else 0


def hash_dials(count):
    journal = Journal()
    for _ in range(count):
        voice("hook", "0", "off")
        journal.wait('"vnh_SetPlayTone"', '"chid":0,', '"play":1')
        voice("digits", "0", "0123")
        time.sleep(0.5)
        voice("digits", "0", "#")
        # The stand-in plays the key for its DTMF duration before the line reports it.
        reported = journal.wait('"vnh_GetFxsEvent"', '"chid":0,', '"event":11')
        if reported is not None:
            # The wall-clock time the line was read, to set against the capture's clock.
            print(f"{time.time() - (time.monotonic() - reported):.6f}", flush=True)
        time.sleep(1.0)
        voice("hook", "0", "on")
        time.sleep(0.5)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("soak", "hash"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    count = int(sys.argv[2])
    sys.exit(soak(count) if sys.argv[1] == "soak" else hash_dials(count))
