"""The constant-velocity Kalman steps of the test network, in numpy:

  kalman_oracle.py X0 Y0 Z_FILE OUT_FILE

A filter starts at (X0, Y0) at rest (position variance 10, velocity
variance 1, covariance 0, q 0.1, r 4 per axis). For each measurement of
Z_FILE (float32 x, y pairs) the state moves by its velocity, the covariance
is predicted (F P F^T + Q, Q = q [[1/4, 1/2], [1/2, 1]] per axis) and
corrected. OUT_FILE receives per step x (4), the position variances (2),
the position-velocity covariances (2) and the velocity variances (2), as
float32.
"""
import sys

import numpy as np

x = np.array([float(sys.argv[1]), float(sys.argv[2]), 0.0, 0.0])
p = np.diag([10.0, 10.0, 1.0, 1.0])
q, r = 0.1, np.diag([4.0, 4.0])
f = np.eye(4)
f[0, 2] = f[1, 3] = 1.0
noise = np.zeros((4, 4))
for a in range(2):
    noise[a, a], noise[a, a + 2], noise[a + 2, a], noise[a + 2, a + 2] = 0.25 * q, 0.5 * q, 0.5 * q, q
h = np.zeros((2, 4))
h[0, 0] = h[1, 1] = 1.0
zs = np.fromfile(sys.argv[3], dtype=np.float32).reshape(-1, 2).astype(np.float64)
out = []
for z in zs:
    x[:2] += x[2:]
    p = f @ p @ f.T + noise
    s = h @ p @ h.T + r
    k = p @ h.T @ np.linalg.inv(s)
    x = x + k @ (z - h @ x)
    p = (np.eye(4) - k @ h) @ p
    out += list(x) + [p[0, 0], p[1, 1], p[0, 2], p[1, 3], p[2, 2], p[3, 3]]
np.array(out, dtype=np.float32).tofile(sys.argv[4])
