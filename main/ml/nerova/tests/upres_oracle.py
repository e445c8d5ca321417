"""The oracle of the up-resolution sampler over a whole frame, in torch:

  upres_oracle.py IN OUT W H SCALE

IN holds H*W*3 float32 HWC; OUT receives the frame enlarged SCALE times by
torch's bilinear interpolation (pixel centres, edges clamped), HWC.
"""
import sys

import torch

src, out = sys.argv[1], sys.argv[2]
w, h, scale = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
with open(src, "rb") as f:
    frame = torch.frombuffer(bytearray(f.read()), dtype=torch.float32).reshape(1, h, w, 3).permute(0, 3, 1, 2)
big = torch.nn.functional.interpolate(frame, scale_factor=scale, mode="bilinear", align_corners=False)
with open(out, "wb") as f:
    f.write(big.permute(0, 2, 3, 1).contiguous().numpy().tobytes())
