"""The oracle of the box test stages over a whole frame, in numpy:

  denoise_oracle.py IN_PREFIX OUT W H

IN_PREFIX0 .. IN_PREFIX4 hold the frames f-2 .. f+2, H*W*3 float32 HWC.
Stage 1 averages each window of three frames, stage 2 averages the three
results and takes a 3 x 3 box filter with zeros beyond the frame. OUT
receives H*W*3 float32 HWC.
"""
import sys

import numpy as np

prefix, out = sys.argv[1], sys.argv[2]
w, h = int(sys.argv[3]), int(sys.argv[4])
frames = [np.fromfile(prefix + str(i), dtype=np.float32).reshape(h, w, 3).astype(np.float64) for i in range(5)]
windows = [(frames[j] + frames[j + 1] + frames[j + 2]) / 3.0 for j in range(3)]
mean = (windows[0] + windows[1] + windows[2]) / 3.0
padded = np.pad(mean, ((1, 1), (1, 1), (0, 0)))
box = sum(padded[dy:dy + h, dx:dx + w] for dy in range(3) for dx in range(3)) / 9.0
box.astype(np.float32).tofile(out)
