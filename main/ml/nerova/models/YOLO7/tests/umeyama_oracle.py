"""skimage's least-squares similarity estimate, for the face alignment:

  umeyama_oracle.py POINTS_FILE OUT_FILE

POINTS_FILE holds float32 pairs of point sets: a count n, then n source
(x, y) and n destination (x, y), repeated to the end. OUT_FILE receives per
pair the 2 x 3 transform of skimage.transform._geometric._umeyama (with
scale), row-major, float32.
"""
import sys

import numpy as np
from skimage.transform._geometric import _umeyama

data = np.fromfile(sys.argv[1], dtype=np.float32)
out, i = [], 0
while i < len(data):
    n = int(data[i])
    src = data[i + 1:i + 1 + 2 * n].reshape(n, 2).astype(np.float64)
    dst = data[i + 1 + 2 * n:i + 1 + 4 * n].reshape(n, 2).astype(np.float64)
    out += list(_umeyama(src, dst, True)[:2].reshape(-1))
    i += 1 + 4 * n
np.array(out, dtype=np.float32).tofile(sys.argv[2])
