"""The peers of the optical-flow model's tests:

  flow_oracle.py dis FRAME1 FRAME2 W H BORDER
      FRAMEn hold H*W uint8 grey rows; prints the median x and y flow of
      OpenCV's DIS flow (medium preset) from frame 1 to frame 2 over the
      pixels at least BORDER from the edges.
  flow_oracle.py viz FLOW OUT W H
      FLOW holds H*W*2 float32 (x, y per pixel); OUT receives torchvision's
      flow_to_image of it, H*W*3 uint8 RGB.
"""
import sys

import numpy as np

if sys.argv[1] == "dis":
    import cv2
    w, h, border = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    a = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(h, w)
    b = np.fromfile(sys.argv[3], dtype=np.uint8).reshape(h, w)
    dis = cv2.DISOpticalFlow_create(cv2.DISOPTICAL_FLOW_PRESET_MEDIUM)
    flow = dis.calc(a, b, None)[border:h - border, border:w - border]
    print("%.6f %.6f" % (np.median(flow[..., 0]), np.median(flow[..., 1])))
else:
    import torch
    from torchvision.utils import flow_to_image
    w, h = int(sys.argv[4]), int(sys.argv[5])
    flow = np.fromfile(sys.argv[2], dtype=np.float32).reshape(h, w, 2)
    image = flow_to_image(torch.from_numpy(flow.copy()).permute(2, 0, 1).unsqueeze(0))
    image[0].permute(1, 2, 0).contiguous().numpy().astype(np.uint8).tofile(sys.argv[3])
