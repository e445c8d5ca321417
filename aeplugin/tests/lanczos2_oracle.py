# The Lanczos-2 weight table from numpy's sinc: for each vertical phase py
# and horizontal phase px (0 to 63), the outer product of the normalised
# 1-D weights sinc(d) sinc(d / 2) of the four taps at offsets -1 to 2, as
# float64 in entry order (py * 64 + px, then row, then column).
import sys

import numpy as np

taps = np.arange(4) - 1
table = np.empty((64, 64, 4, 4))
for py in range(64):
    dy = taps - py / 64.0
    wy = np.sinc(dy) * np.sinc(dy / 2)
    wy /= wy.sum()
    for px in range(64):
        dx = taps - px / 64.0
        wx = np.sinc(dx) * np.sinc(dx / 2)
        wx /= wx.sum()
        table[py, px] = np.outer(wy, wx)
table.astype("<f8").tofile(sys.argv[1])
