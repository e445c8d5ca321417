"""Reads a stored tracker state with python3-msgpack and writes it again:

  msgpack_oracle.py STATE_FILE

The file must hold exactly one MessagePack value (strict: nothing after
it, string keys only), and packing the value again with 32-bit floats must
give the same bytes. Exits non-zero otherwise.
"""
import sys

import msgpack

data = open(sys.argv[1], "rb").read()
value = msgpack.unpackb(data, raw=False, strict_map_key=True)
again = msgpack.packb(value, use_single_float=True)
if again != data:
    print("re-encoded %d bytes differ from the %d stored" % (len(again), len(data)))
    sys.exit(1)
