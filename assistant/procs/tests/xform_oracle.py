# Transform products and inverses as NumPy gives them, for the assistant's
# transform tests. Points are row vectors: a 4x4 matrix of rows 0..2 of the
# rotation with 0, then the position with 1. One answer line per input:
#   M a0 .. a11 b0 .. b11   -> the twelve numbers of "first a, then b"
#   I m0 .. m11             -> the twelve numbers of the inverse
import sys
import numpy as np


def full(t):
    m = np.zeros((4, 4))
    m[:3, :3] = np.array(t[:9]).reshape(3, 3)
    m[3, :3] = t[9:12]
    m[3, 3] = 1
    return m


def twelve(m):
    return list(m[:3, :3].reshape(9)) + list(m[3, :3])


for line in sys.stdin:
    f = line.split()
    v = [float(x) for x in f[1:]]
    r = twelve(full(v[:12]) @ full(v[12:24])) if f[0] == "M" else twelve(np.linalg.inv(full(v)))
    print(" ".join("%.17g" % x for x in r))
