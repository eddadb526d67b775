#!/usr/bin/env python3
"""solar-flood.py: UDP floods at a SIP port, for scripts/bench-solar-flood.sh (run it in the
namespace it sends from).

  solar-flood.py garbage HOST PORT COUNT RATE        datagrams of random bytes (20 to 1400)
  solar-flood.py invite HOST PORT COUNT RATE USER    INVITEs to USER, each a call of its own
  solar-flood.py options HOST PORT COUNT RATE USER   OPTIONS to USER, each a transaction of
                                                     its own, outside any dialog
  solar-flood.py mix HOST PORT COUNT RATE USER       the three in turn: OPTIONS, INVITE,
                                                     garbage
RATE is datagrams per second (0: as fast as the socket takes them). Prints what was sent
and the answers that came back, by status.
"""
import collections
import os
import random
import socket
import sys
import time


def invite(n, host, port, user, local):
    body = (f"v=0\r\no=- {n} 1 IN IP4 {local}\r\ns=-\r\nc=IN IP4 {local}\r\nt=0 0\r\n"
            f"m=audio {20000 + 2 * (n % 1000)} RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")
    return (f"INVITE sip:{user}@{host}:{port} SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP {local}:5099;branch=z9hG4bKflood{n}x{os.getpid()}\r\n"
            f"From: <sip:flood@{local}:5099>;tag=f{n}\r\n"
            f"To: <sip:{user}@{host}:{port}>\r\n"
            f"Call-ID: flood-{n}-{os.getpid()}@{local}\r\n"
            f"CSeq: 1 INVITE\r\nContact: <sip:flood@{local}:5099>\r\nMax-Forwards: 70\r\n"
            f"Content-Type: application/sdp\r\nContent-Length: {len(body)}\r\n\r\n{body}").encode()


def options(n, host, port, user, local):
    return (f"OPTIONS sip:{user}@{host}:{port} SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP {local}:5099;branch=z9hG4bKprobe{n}x{os.getpid()}\r\n"
            f"From: <sip:probe@{local}:5099>;tag=p{n}\r\n"
            f"To: <sip:{user}@{host}:{port}>\r\n"
            f"Call-ID: probe-{n}-{os.getpid()}@{local}\r\n"
            f"CSeq: 1 OPTIONS\r\nContact: <sip:probe@{local}:5099>\r\nMax-Forwards: 70\r\n"
            f"Accept: application/sdp\r\nContent-Length: 0\r\n\r\n").encode()


def main():
    kinds = ("garbage", "invite", "options", "mix")
    if len(sys.argv) < 6 or sys.argv[1] not in kinds or (sys.argv[1] != "garbage"
                                                         and len(sys.argv) < 7):
        print(__doc__, file=sys.stderr)
        return 2
    kind, host, port, count, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(
        sys.argv[4]), float(sys.argv[5])
    user = sys.argv[6] if kind != "garbage" else ""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", 5099))
    sock.setblocking(False)
    local = os.environ.get("FLOOD_LOCAL", "198.51.100.3")
    rng = random.Random(1)
    answers = collections.Counter()
    sent_by = collections.Counter()

    def drain():
        try:
            while True:
                reply = sock.recv(65536)
                words = reply.split(b" ", 2)
                if len(words) > 1 and words[0] == b"SIP/2.0":
                    answers[words[1].decode(errors="replace")] += 1
        except BlockingIOError:
            pass

    start = time.monotonic()
    sent = 0
    while sent < count:
        what = kind if kind != "mix" else ("options", "invite", "garbage")[sent % 3]
        if what == "garbage":
            datagram = rng.randbytes(rng.randint(20, 1400))
        elif what == "invite":
            datagram = invite(sent, host, port, user, local)
        else:
            datagram = options(sent, host, port, user, local)
        try:
            sock.sendto(datagram, (host, port))
            sent += 1
            sent_by[what] += 1
        except BlockingIOError:
            time.sleep(0.0005)
        drain()
        if rate > 0:
            ahead = sent / rate - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
    took = time.monotonic() - start
    # The answers still on their way.
    end = time.monotonic() + 1
    while time.monotonic() < end:
        drain()
        time.sleep(0.05)
    kinds_sent = ", ".join(f"{n} {k}" for k, n in sorted(sent_by.items()))
    got = ", ".join(f"{n} x {s}" for s, n in sorted(answers.items())) or "none"
    print(f"{kind}: {sent} datagrams ({kinds_sent}) in {took:.1f} s; answers received "
          f"(datagrams, resends too): {got}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
