#!/usr/bin/python3
"""Frames for the planar tracker's accuracy tests, made at test time.

planarseq.py OUTDIR DATADIR writes into OUTDIR:
  seqA_NN.png  30 frames, 960 x 540: graf1.png on a plane seen by a camera
               of focal length 1000 px, turning from yaw -15 to 20 degrees
               and pitch 8 to -8, rendered at twice the size and reduced,
               grey-level noise of sigma 2; seqA.txt the corners TL, TR, BL,
               BR of the tracked 390 x 335 quad in pixels, one frame a line.
  seqB_NN.png  the same frames brightened by 2 levels a frame.
  graf_N.png   graf1, graf3, graf3; graf.txt the 100-pixel inset quad of
               graf1 and its transfer into graf3 by H1to3p.xml.
"""
import os
import sys

import cv2
import numpy as np

W, H, F = 960, 540, 1000.0
FRAMES = 30
DEPTH = 2.0
HALF_QUAD = (0.39, 0.335)  # plane units: 500 px a unit face-on


def rotation(yaw, pitch):
    cy, sy, cp, sp = np.cos(yaw), np.sin(yaw), np.cos(pitch), np.sin(pitch)
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    rx = np.array([[1, 0, 0], [0, cp, -sp], [0, sp, cp]])
    return ry @ rx


def plane_to_image(r, f, cx, cy):
    k = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1.0]])
    return k @ np.column_stack([r[:, 0], r[:, 1], [0, 0, DEPTH]])


def sequence(out, tex, name, gain):
    th, tw = tex.shape
    # Texture pixel centres to plane units (800 texels a unit, centred).
    to_plane = np.array([[1 / tw, 0, -(tw - 1) / 2 / tw], [0, 1 / tw, -(th - 1) / 2 / tw], [0, 0, 1.0]])
    rng = np.random.default_rng(129)
    lines = []
    for f in range(FRAMES):
        s = f / (FRAMES - 1)
        r = rotation(np.radians(-15 + 35 * s), np.radians(8 - 16 * s))
        big = plane_to_image(r, 2 * F, W - 0.5, H - 0.5) @ to_plane
        img = cv2.warpPerspective(tex, big, (2 * W, 2 * H), flags=cv2.INTER_CUBIC,
                                  borderMode=cv2.BORDER_CONSTANT, borderValue=0)
        img = cv2.resize(img, (W, H), interpolation=cv2.INTER_AREA)
        img = img + rng.normal(0, 2, img.shape) + gain * f
        cv2.imwrite(os.path.join(out, "%s_%02d.png" % (name, f)), np.clip(np.rint(img), 0, 255).astype(np.uint8))
        small = plane_to_image(r, F, (W - 1) / 2, (H - 1) / 2)
        corners = []
        for sx, sy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
            p = small @ np.array([sx * HALF_QUAD[0], sy * HALF_QUAD[1], 1.0])
            corners += [p[0] / p[2], p[1] / p[2]]
        lines.append(" ".join("%.9f" % c for c in corners))
    with open(os.path.join(out, name + ".txt"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


def graf(out, data):
    g1 = cv2.imread(os.path.join(data, "graf1.png"), cv2.IMREAD_GRAYSCALE)
    g3 = cv2.imread(os.path.join(data, "graf3.png"), cv2.IMREAD_GRAYSCALE)
    for i, g in enumerate((g1, g3, g3)):
        cv2.imwrite(os.path.join(out, "graf_%d.png" % i), g)
    store = cv2.FileStorage(os.path.join(data, "H1to3p.xml"), cv2.FILE_STORAGE_READ)
    h = store.getNode("H13").mat()
    store.release()
    hh, ww = g1.shape
    quad = [(100, 100), (ww - 100, 100), (100, hh - 100), (ww - 100, hh - 100)]
    moved = []
    for x, y in quad:
        p = h @ np.array([x, y, 1.0])
        moved += [p[0] / p[2], p[1] / p[2]]
    with open(os.path.join(out, "graf.txt"), "w") as fh:
        fh.write(" ".join("%.9f" % c for q in quad for c in q) + "\n")
        fh.write(" ".join("%.9f" % c for c in moved) + "\n")
        fh.write("%d %d\n" % (ww, hh))


def main():
    out, data = sys.argv[1], sys.argv[2]
    tex = cv2.imread(os.path.join(data, "graf1.png"), cv2.IMREAD_GRAYSCALE).astype(np.float32)
    sequence(out, tex, "seqA", 0)
    sequence(out, tex, "seqB", 2)
    graf(out, data)


if __name__ == "__main__":
    main()
