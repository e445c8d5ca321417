"""Shots made at test time: a PNG sequence with one feature moving by a known
motion, and a movie made from it by ffmpeg."""

import os
import subprocess

from qmacc import Failure, write_png

WIDTH, HEIGHT, FRAMES = 320, 240, 20


def feature_at(frame):
    """Centre of the moving feature in frame `frame` (pixels, y down)."""
    return 100.0 + 3.0 * frame, 90.0 + 2.0 * frame


def background(x, y):
    # A quiet ramp, so that no other spot looks like a corner.
    v = 40 + (x * 40) // WIDTH
    return (v, v, 60)


def frame_pixel(frame):
    cx, cy = feature_at(frame)

    def pixel(x, y):
        dx, dy = x - cx, y - cy
        # A bright square with a dark cross: a corner-rich blob.
        if abs(dx) <= 6 and abs(dy) <= 6:
            return (30, 30, 30) if (abs(dx) <= 1 or abs(dy) <= 1) else (240, 220, 200)
        return background(x, y)
    return pixel


def make_sequence(folder, frames=FRAMES):
    """shot_0001.png ... in `folder`; returns the first file's path."""
    os.makedirs(folder, exist_ok=True)
    for f in range(frames):
        write_png(os.path.join(folder, "shot_%04d.png" % (f + 1)), WIDTH, HEIGHT, frame_pixel(f))
    return os.path.join(folder, "shot_0001.png")


def make_movie(folder, frames=FRAMES):
    """shot.mov (lossless) from the sequence; returns its path."""
    first = make_sequence(os.path.join(folder, "frames"), frames)
    movie = os.path.join(folder, "shot.mov")
    out = subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", "24", "-start_number", "1", "-i",
                          os.path.join(os.path.dirname(first), "shot_%04d.png"), "-c:v", "qtrle", movie],
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise Failure("ffmpeg could not make the movie: " + out.stderr[-500:])
    return movie
