"""The oracle of a host frame to planar float RGB at another size, in numpy
and OpenCV:

  modelcommon_oracle.py IN OUT W H OUT_W OUT_H

IN holds H*W*3 uint8 BGR, rows top-down. OUT receives 3*OUT_H*OUT_W float32
RGB planes: the samples over 255, resized with cv2.resize (INTER_LINEAR).
"""
import sys

import cv2
import numpy as np

src, out = sys.argv[1], sys.argv[2]
w, h, ow, oh = (int(v) for v in sys.argv[3:7])
bgr = np.fromfile(src, dtype=np.uint8).reshape(h, w, 3)
rgb = bgr[:, :, ::-1].astype(np.float32) / np.float32(255.0)
small = cv2.resize(np.ascontiguousarray(rgb), (ow, oh), interpolation=cv2.INTER_LINEAR)
np.ascontiguousarray(small.transpose(2, 0, 1)).astype(np.float32).tofile(out)
