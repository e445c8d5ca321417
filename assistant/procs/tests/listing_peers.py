#!/usr/bin/python3
# The folder listing benchmark's peer: Python's os.scandir, keeping the
# plain files that are not hidden, with fnmatch for the pattern ("*" lists
# all). Prints the mean milliseconds of one listing over the runs. Only
# regular files are in the benchmark's folder: is_file() drops FIFOs and
# devices, which the procedures keep as files, so elsewhere counts differ.
#   listing_peers.py FOLDER PATTERN RUNS
import fnmatch
import os
import sys
import time

folder, pattern, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.perf_counter()
for _ in range(runs):
    kept = [folder + "/" + e.name for e in os.scandir(folder)
            if not e.name.startswith(".") and e.is_file() and (pattern == "*" or fnmatch.fnmatch(e.name, pattern))]
print((time.perf_counter() - start) * 1000 / runs, len(kept))
