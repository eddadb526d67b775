#!/usr/bin/env python3
"""solar-flood.py: UDP floods at a SIP port, for scripts/bench-solar-flood.sh (run it in the
namespace it sends from).

  solar-flood.py garbage HOST PORT COUNT RATE    datagrams of random bytes (20 to 1400)
  solar-flood.py invite HOST PORT COUNT RATE USER
                                                 INVITEs to USER, each a call of its own
RATE is datagrams per second (0: as fast as the socket takes them).
"""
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


def main():
    if len(sys.argv) < 6 or sys.argv[1] not in ("garbage", "invite"):
        print(__doc__, file=sys.stderr)
        return 2
    kind, host, port, count, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(
        sys.argv[4]), float(sys.argv[5])
    user = sys.argv[6] if kind == "invite" else ""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", 5099))
    sock.setblocking(False)
    local = os.environ.get("FLOOD_LOCAL", "198.51.100.3")
    rng = random.Random(1)
    start = time.monotonic()
    sent = 0
    while sent < count:
        if kind == "garbage":
            datagram = rng.randbytes(rng.randint(20, 1400))
        else:
            datagram = invite(sent, host, port, user, local)
        try:
            sock.sendto(datagram, (host, port))
            sent += 1
        except BlockingIOError:
            time.sleep(0.0005)
        try:  # drop what the unit answers
            while sock.recv(65536):
                pass
        except BlockingIOError:
            pass
        if rate > 0:
            ahead = sent / rate - (time.monotonic() - start)
            if ahead > 0:
                time.sleep(ahead)
    print(f"{kind}: {sent} datagrams in {time.monotonic() - start:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
