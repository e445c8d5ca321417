#!/usr/bin/python3
# The tracker listing benchmark's peer: a plain client of the main program's
# listener that takes the lock and reads the trackers' unique ids a
# thousand requests a line, as the assistant's listing does, waiting for
# each line's reply. Prints the mean milliseconds of one listing over the
# runs and the rows listed.
#   trackerlisting_peer.py PORT PIN RUNS
import socket
import sys
import time

ROWS_PER_LINE = 1000

port, pin, runs = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
s = socket.create_connection(("127.0.0.1", port), timeout=30)
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
pending = b""


def ask(line):
    global pending
    s.sendall((line + "\n").encode())
    while b"\r\n" not in pending:
        part = s.recv(65536)
        if not part:
            sys.exit(1)
        pending += part
    end = pending.find(b"\r\n")
    reply, pending = pending[:end].decode(), pending[end + 2:]
    return reply


s.sendall((pin + "\n").encode())
start = time.perf_counter()
rows = 0
for _ in range(runs):
    rows = int(ask("LOCK TRACKER COUNT1").split()[0])
    for first in range(0, rows, ROWS_PER_LINE):
        last = min(rows, first + ROWS_PER_LINE)
        reply = ask(" ".join('"uniqueID" %d "TRK" GETTMSATTRvar' % i for i in range(first, last)))
        if reply.count('"STR"') != last - first:
            sys.exit(1)  # every id read back, or no figure
    ask("UNLOCK")
print((time.perf_counter() - start) * 1000 / runs, rows)
