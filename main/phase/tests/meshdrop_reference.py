"""Checks nearest ray hits on a mesh against a Moller-Trumbore reference.

Input (argv[1]), whitespace-separated text: the vertex and face counts,
the mesh's local vertices, its per-axis scale, its world transform (3x3
rows then position, row vectors: world = (local * scale) . R + p), the
faces (three vertex indexes each), the ray count, and per ray the world
origin, the direction and the hit the program found (t, or -1 for none).
Exits 0 when every ray agrees to 1e-9 in its hit position, 1 otherwise."""

import sys

import numpy as np


def main(path):
    it = iter(open(path).read().split())
    take = lambda n: np.array([float(next(it)) for _ in range(n)])
    nv, nf = int(next(it)), int(next(it))
    local = take(3 * nv).reshape(nv, 3)
    scale = take(3)
    xf = take(12)
    rot, pos = xf[:9].reshape(3, 3), xf[9:]
    world = (local * scale) @ rot + pos
    faces = take(3 * nf).astype(int).reshape(nf, 3)
    a, b, c = world[faces[:, 0]], world[faces[:, 1]], world[faces[:, 2]]
    e1, e2 = b - a, c - a
    bad = 0
    for _ in range(int(next(it))):
        o, d, got = take(3), take(3), float(next(it))
        p = np.cross(d, e2)
        det = np.einsum("ij,ij->i", e1, p)
        ok = det != 0
        inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
        s = o - a
        u = np.einsum("ij,ij->i", s, p) * inv
        q = np.cross(s, e1)
        v = (q @ d) * inv
        t = np.einsum("ij,ij->i", e2, q) * inv
        hit = ok & (u > 0) & (v > 0) & (u + v < 1) & (t >= 0)
        want = t[hit].min() if hit.any() else -1.0
        if (want < 0) != (got < 0):
            bad += 1
            print("ray %s %s: reference %r, program %r" % (o, d, want, got))
            continue
        if want >= 0 and np.abs(o + want * d - (o + got * d)).max() > 1e-9:
            bad += 1
            print("ray %s %s: reference t %r, program t %r" % (o, d, want, got))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
