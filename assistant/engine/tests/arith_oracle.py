# NumPy's answers for the arithmetic procedures: each input line is an
# operation and its operands; each output line the value with 17
# significant digits, "nan", "inf", "-inf" or "ERR".
import sys
import numpy as np

RAD = np.float64(0.017453292519943295)
DEG = np.float64(57.29577951308232)

def int32(x):
    x = np.float64(x)
    if not np.isfinite(x):
        return np.int32(-2147483648)
    r = np.rint(x)  # halves to even
    if r < -2147483648 or r > 2147483647:
        return np.int32(-2147483648)
    return np.int32(r)

def mod(a, b):
    q = a / b if b != 0 else np.inf
    return a - np.trunc(q) * b if np.isfinite(q) else a

OPS = {
    "add": lambda a, b: a + b,
    "sub": lambda a, b: a - b,
    "mul": lambda a, b: a * b,
    "div": lambda a, b: None if b == 0 else a / b,
    "mod": mod,
    "pow": lambda a, b: np.power(a, b),
    "sqrt": lambda a: None if a < 0 else np.sqrt(a),
    "sin": lambda a: np.sin(a * RAD),
    "sin2": lambda a: np.sin(a * RAD) ** 2,
    "asin": lambda a: np.arcsin(a) * DEG,
    "atan2": lambda y, x: np.arctan2(y, x) * DEG,
    "log": lambda a: None if a < 0 else np.log(a),
    "round": lambda a: np.float64(int32(a)),
    "floor": np.floor,
    "ceil": np.ceil,
    "trunc": np.trunc,
    "band": lambda a, b: np.float64(np.bitwise_and(int32(a), int32(b))),
    "bxor": lambda a, b: np.float64(np.bitwise_xor(int32(a), int32(b))),
    "bnot": lambda a: np.float64(np.invert(int32(a))),
    "bleft": lambda a, b: np.float64(np.left_shift(np.uint32(np.uint32(int32(a).view(np.uint32))),
                                                   np.uint32(int(int32(b).view(np.uint32)) & 31)).view(np.int32)),
    "bright": lambda a, b: np.float64(np.right_shift(int32(a), np.int32(int(int32(b).view(np.uint32)) & 31))),
}

np.seterr(all="ignore")
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    args = [np.float64(float(p)) for p in parts[1:]]
    v = OPS[parts[0]](*args)
    if v is None:
        print("ERR")
    else:
        v = float(v)
        print(repr(v) if np.isfinite(v) else str(v))
