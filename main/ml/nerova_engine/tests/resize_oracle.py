"""The oracle of the resize model: python3-torch's bilinear resize (corners
not aligned) of an HWC half-float image, in 32-bit floats.

  resize_oracle.py IN OUT N H W C OUT_H OUT_W

IN holds N*H*W*C halves; OUT receives N*OUT_H*OUT_W*C floats, HWC.
"""
import sys

import torch

src, dst = sys.argv[1], sys.argv[2]
n, h, w, c, out_h, out_w = (int(v) for v in sys.argv[3:9])
with open(src, "rb") as f:
    x = torch.frombuffer(bytearray(f.read()), dtype=torch.float16).reshape(n, h, w, c)
y = torch.nn.functional.interpolate(x.permute(0, 3, 1, 2).float(), size=(out_h, out_w), mode="bilinear",
                                    align_corners=False)
with open(dst, "wb") as f:
    f.write(y.permute(0, 2, 3, 1).contiguous().numpy().tobytes())
