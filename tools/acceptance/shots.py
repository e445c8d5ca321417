"""Shots made at test time: a PNG sequence with one feature moving by a known
motion, a movie made from it by ffmpeg, and a sequence of a camera moving
through a field of corner-rich spots."""

import os
import subprocess

import math

from qmacc import Failure, write_png, write_png_rgb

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


def frame_samples16(frame):
    """The frame's pixels as 16-bit R, G, B samples row by row, as the
    camera makers' test libraries store them (each 8-bit value times 257)."""
    pixel = frame_pixel(frame)
    samples = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            samples.extend(v * 257 for v in pixel(x, y))
    return samples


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


# The moving camera's shot: 3-D spots on a slanted field, seen by a pinhole
# camera that trucks sideways, rises a little and pans; y is down the image.
FIELD_W, FIELD_H, FIELD_FRAMES, FIELD_FOCAL_PX = 480, 270, 40, 360.0


def field_points():
    """The spots (x right, y down, z ahead), a staggered grid 6 to 16 ahead."""
    points = []
    for i in range(9):
        for j in range(6):
            x = -5.0 + 1.25 * i + (0.5 if j % 2 else 0.0)
            y = -2.2 + 0.9 * j
            z = 6.0 + 1.1 * j + 0.45 * i
            points.append((x, y, z))
    return points


def field_camera(frame):
    """The camera's position and pan (radians about its vertical) at a frame."""
    s = frame / (FIELD_FRAMES - 1)
    return (-1.2 + 2.4 * s, -0.3 * s, 0.2 * s), math.radians(-4.0 + 8.0 * s)


def field_frame(frame):
    """The frame's pixels as rows of (r, g, b) bytes."""
    w, h = FIELD_W, FIELD_H
    rows = bytearray()
    for y in range(h):
        v = 30 + (y * 30) // h
        rows += bytes((v, v, v + 10)) * w
    (cx, cy, cz), pan = field_camera(frame)
    c, sn = math.cos(pan), math.sin(pan)
    for (x, y, z) in field_points():
        dx, dy, dz = x - cx, y - cy, z - cz
        # Pan turns the view about the vertical axis.
        xc, zc = c * dx - sn * dz, sn * dx + c * dz
        if zc < 1:
            continue
        u = w / 2 + FIELD_FOCAL_PX * xc / zc
        vv = h / 2 + FIELD_FOCAL_PX * dy / zc
        r = 5
        for py in range(int(vv) - r, int(vv) + r + 1):
            if not 0 <= py < h:
                continue
            for px in range(int(u) - r, int(u) + r + 1):
                if not 0 <= px < w:
                    continue
                ox, oy = px - u, py - vv
                # A bright square with a dark cross, as the single feature.
                colour = (25, 25, 25) if (abs(ox) <= 1 or abs(oy) <= 1) else (235, 215, 195)
                at = 3 * (py * w + px)
                rows[at:at + 3] = bytes(colour)
    return rows


def make_field_sequence(folder):
    """field_0001.png ... of the moving camera; returns the first file's path."""
    os.makedirs(folder, exist_ok=True)
    for f in range(FIELD_FRAMES):
        write_png_rgb(os.path.join(folder, "field_%04d.png" % (f + 1)), FIELD_W, FIELD_H, field_frame(f))
    return os.path.join(folder, "field_0001.png")
