"""The detection model's test networks against outside implementations:

  networks_oracle.py TESTMODELS

The suppression network keeps what torchvision.ops.nms and OpenCV's
cv2.dnn.NMSBoxes keep (score above 0.25, IoU above 0.45 suppresses), in
falling score; the detector finds the marker boxes drawn into a frame, and
reports no candidate on an empty one. Exits non-zero on the first mismatch.
"""
import os
import sys

import cv2
import numpy as np
import torch
import torchvision

models = sys.argv[1]
detector = torch.jit.load(os.path.join(models, "markers_detector.pt"))
nms = torch.jit.load(os.path.join(models, "markers_nms.pt"))
R = 21


def fail(why):
    print(why)
    sys.exit(1)


def check_nms(seed):
    g = np.random.default_rng(seed)
    n = 300
    xy = g.uniform(0, 500, (n, 2))
    wh = g.uniform(5, 80, (n, 2))
    boxes = np.concatenate([xy, xy + wh], 1).astype(np.float32)
    scores = g.uniform(0, 1, n).astype(np.float32)
    candidates = np.zeros((1, 255 * 4, R), np.float32)
    candidates[0, :n, :4] = boxes
    candidates[0, :n, 4] = scores
    candidates[0, :n, 6:] = g.uniform(0, 500, (n, R - 6))
    out = nms(torch.from_numpy(candidates)).numpy()
    idx = np.nonzero(scores > 0.25)[0]
    keep_tv = idx[torchvision.ops.nms(torch.from_numpy(boxes[idx]), torch.from_numpy(scores[idx]), 0.45).numpy()]
    rects = [(float(b[0]), float(b[1]), float(b[2] - b[0]), float(b[3] - b[1])) for b in boxes]
    keep_cv = np.array(cv2.dnn.NMSBoxes(rects, scores.tolist(), 0.25, 0.45)).reshape(-1)
    keep_cv = keep_cv[np.argsort(-scores[keep_cv], kind="stable")]
    if not np.array_equal(keep_tv, keep_cv):
        fail("the two oracles disagree for seed %d" % seed)
    kept = len(keep_tv)
    if not np.array_equal(out[:kept], candidates[0, keep_tv]):
        fail("suppression keeps other rows than torchvision for seed %d" % seed)
    if np.any(out[kept:] != 0):
        fail("rows past the kept ones are not zero for seed %d" % seed)
    if kept < 10:
        fail("too few boxes kept to tell anything for seed %d" % seed)


def check_detector():
    h, w = 128, 192
    frame = np.zeros((1, 3, h, w), np.float32)
    boxes = [(16, 24, 70, 90, 0.9), (100, 10, 180, 50, 0.6)]
    for x0, y0, x1, y1, conf in boxes:
        frame[0, 0, y0:y1, x0:x1] = 1.0
        frame[0, 2, y0:y1, x0:x1] = conf
    candidates, count = detector(torch.from_numpy(frame))
    if list(candidates.shape) != [1, 255 * 2 * 3, R] or list(count.shape) != [1]:
        fail("detector shapes %s %s" % (list(candidates.shape), list(count.shape)))
    rows = nms(candidates).numpy()
    found = sorted([tuple(float(v) for v in r[:5]) for r in rows if r[4] > 0])
    want = sorted([(float(x0), float(y0), float(x1), float(y1), float(np.float32(c))) for x0, y0, x1, y1, c in boxes])
    if len(found) != 2 or any(np.abs(np.array(f) - np.array(e)).max() > 1e-6 for f, e in zip(found, want)):
        fail("detector found %s, drawn %s" % (found, want))
    if count.item() < 1:
        fail("detector count %g with markers" % count.item())
    _, empty = detector(torch.zeros(1, 3, h, w))
    if empty.item() != 0:
        fail("detector count %g on an empty frame" % empty.item())


for seed in range(5):
    check_nms(seed)
check_detector()
print("ok")
