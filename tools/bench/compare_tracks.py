#!/usr/bin/env python3
"""Compares an outside tracker's tracks (blender_track.py's json) with a
benchmark's known truth, and prints them beside our own benchmark counters.

  compare_tracks.py <frames dir> <peer json> [--label L] [--ours bench.json]
                    [--min-len N] [--header]

Errors, in pixels, are of two kinds: drift, a tracked position against its
track's first position moved by the known step (every pixel of these frames
moves by it), over all frames and at each track's last frame (as our
pattern-tracking benchmark measures); and, where the truth lists its features, the distance to the
nearest true feature centre, as our automatic-tracking benchmark measures.
"""
import argparse
import json
import math
import os
import sys


def median(values):
    if not values:
        return float("nan")
    s = sorted(values)
    n = len(s)
    return s[n // 2] if n % 2 else 0.5 * (s[n // 2 - 1] + s[n // 2])


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else float("nan")


class NearestCentre:
    """Nearest true point at a frame, through a coarse grid of frame-0 points."""

    def __init__(self, points, step, cell=16.0):
        self.step, self.cell, self.grid = step, cell, {}
        for x, y in points:
            self.grid.setdefault((int(x // cell), int(y // cell)), []).append((x, y))

    def distance(self, f, x, y):
        x0, y0 = x - self.step[0] * f, y - self.step[1] * f
        cx, cy = int(x0 // self.cell), int(y0 // self.cell)
        best = float("inf")
        for ring in range(0, 64):
            for gx in range(cx - ring, cx + ring + 1):
                for gy in range(cy - ring, cy + ring + 1):
                    if max(abs(gx - cx), abs(gy - cy)) != ring:
                        continue
                    for px, py in self.grid.get((gx, gy), ()):
                        best = min(best, math.hypot(px - x0, py - y0))
            # Every cell beyond this ring is at least ring * cell away.
            if best <= ring * self.cell:
                break
        return best


def measure(truth, peer, min_len):
    step = truth["step"]
    nearest = NearestCentre(truth["points"], step) if truth["kind"] == "points" else None
    kept, samples, drift, last, centre = 0, 0, [], [], []
    for t in peer["tracks"]:
        frames, xs, ys = t["frames"], t["x"], t["y"]
        if len(frames) < min_len:
            continue
        kept += 1
        samples += len(frames)
        f0, x0, y0 = frames[0], xs[0], ys[0]
        for f, x, y in zip(frames, xs, ys):
            if f != f0:
                drift.append(math.hypot(x - x0 - step[0] * (f - f0), y - y0 - step[1] * (f - f0)))
            if nearest:
                centre.append(nearest.distance(f, x, y))
        if len(frames) > 1:
            last.append(drift[-1])
    frames = truth["frames"]
    track_sec = peer["track_sec"]
    return {
        "tracks": kept,
        "mean_len": samples / kept if kept else 0.0,
        "drift_median_px": median(drift),
        "drift_rms_px": rms(drift),
        "last_drift_median_px": median(last),
        "centre_median_px": median(centre) if nearest else None,
        "centre_rms_px": rms(centre) if nearest else None,
        "fps": (frames - 1) / track_sec if track_sec > 0 else float("inf"),
        "fps_with_detect": frames / (track_sec + peer["detect_sec"]),
        "track_frames_per_s": samples / track_sec if track_sec > 0 else float("inf"),
    }


def fmt(v):
    if v is None:
        return "-"
    if isinstance(v, int):
        return str(v)
    if abs(v) >= 1000:
        return "%.0f" % v
    return "%.3g" % v


def ours_rows(path):
    """Our benchmark's rows from google-benchmark's json output."""
    with open(path) as f:
        data = json.load(f)
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
            "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
            "aggregate_name", "aggregate_unit"}
    rows = []
    for b in data.get("benchmarks", []):
        counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
        rows.append((b["name"], counters))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("frames_dir")
    ap.add_argument("peer_json")
    ap.add_argument("--label", default=None)
    ap.add_argument("--ours", default=None, help="our benchmark's --benchmark_out json")
    ap.add_argument("--min-len", type=int, default=None,
                    help="shortest track counted (default: 10, or every frame of shorter shots)")
    a = ap.parse_args()
    try:
        with open(os.path.join(a.frames_dir, "truth.json")) as f:
            truth = json.load(f)
        with open(a.peer_json) as f:
            peer = json.load(f)
    except (OSError, ValueError) as e:
        sys.exit("compare_tracks: %s" % e)
    min_len = a.min_len if a.min_len is not None else min(10, truth["frames"])
    m = measure(truth, peer, min_len)
    label = a.label or peer.get("peer", "peer")
    print("%s: %d frames %d x %d, step (%g, %g) px/frame, pattern %d px, search +-%d px, tracks of %d+ frames"
          % (truth["name"], truth["frames"], truth["width"], truth["height"], truth["step"][0], truth["step"][1],
             truth["pattern"], truth["search"], min_len))
    cols = list(m.keys())
    print("  %-44s %s" % (label, "  ".join("%s=%s" % (k, fmt(m[k])) for k in cols if m[k] is not None)))
    if a.ours:
        for name, counters in ours_rows(a.ours):
            print("  %-44s %s" % (name, "  ".join("%s=%s" % (k, fmt(v)) for k, v in counters.items())))


if __name__ == "__main__":
    main()
