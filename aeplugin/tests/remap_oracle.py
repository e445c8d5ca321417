# Samples an image at a list of points with an outside library, for the
# plug-in's samplers to be compared with:
#   remap_oracle.py nearest|bilinear WIDTH HEIGHT IMAGE POINTS OUT
# IMAGE holds HEIGHT x WIDTH x 4 float32 channels, POINTS N x 2 float32
# (x, y) with pixel centres at integers, OUT gets N x 4 float32.
#   nearest:  OpenCV's remap, nearest neighbour, transparent black outside
#   bilinear: scipy's map_coordinates of order 1, edges repeated
import sys

import numpy as np

kind, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
image = np.fromfile(sys.argv[4], dtype="<f4").reshape(height, width, 4)
points = np.fromfile(sys.argv[5], dtype="<f4").reshape(-1, 2)
if kind == "nearest":
    import cv2

    mx = np.ascontiguousarray(points[:, 0].reshape(1, -1))
    my = np.ascontiguousarray(points[:, 1].reshape(1, -1))
    out = cv2.remap(image, mx, my, cv2.INTER_NEAREST, borderMode=cv2.BORDER_CONSTANT,
                    borderValue=(0, 0, 0, 0)).reshape(-1, 4)
else:
    from scipy import ndimage

    coords = [points[:, 1].astype(np.float64), points[:, 0].astype(np.float64)]
    out = np.stack([ndimage.map_coordinates(image[:, :, k].astype(np.float64), coords, order=1,
                                            mode="nearest") for k in range(4)], axis=1)
out.astype("<f4").tofile(sys.argv[6])
