# Writes a 64-bit IFF vertex-cache file (one channel, one group a frame):
#   python3 mcxgen.py OUT --times 100,250 --verts 2 [options]
# Vertex k of frame f is (f, k, f + k / 8). Options break it on purpose:
# --version TEXT, --head FOR4 (the 32-bit variant's first tag), --short
# (the last frame's vertex data 12 bytes short), --no-size, --size-chunk N
# (the size chunk's stated size), --name TEXT (a channel name chunk),
# --cut N (drop the file's last N bytes).
import argparse
import struct


def pad_tag(tag):
    return tag.encode() + b"\0" * 4


def chunk(tag, data):
    return pad_tag(tag) + struct.pack(">Q", len(data)) + data


def string(text):
    b = text.encode() + b"\0"
    return b + b"\0" * (-len(b) % 8)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--times", default="250,500")
    ap.add_argument("--verts", type=int, default=2)
    ap.add_argument("--version", default="0.1")
    ap.add_argument("--head", default="FOR8")
    ap.add_argument("--short", action="store_true")
    ap.add_argument("--no-size", action="store_true")
    ap.add_argument("--size-chunk", type=int, default=4)
    ap.add_argument("--name", default="")
    ap.add_argument("--cut", type=int, default=0)
    a = ap.parse_args()
    times = [int(t) for t in a.times.split(",")]

    header = b"CACH" + b"VRSN" + b"\0" * 4 + struct.pack(">Q", 4) + string(a.version)
    for tag, t in (("STIM", times[0]), ("ETIM", times[-1])):
        header += pad_tag(tag) + struct.pack(">Q", 4) + struct.pack(">i", t) + b"\0" * 4
    out = pad_tag(a.head) + struct.pack(">Q", len(header)) + header

    for f, t in enumerate(times):
        body = b"MYCH" + b"TIME" + b"\0" * 4 + struct.pack(">Q", 4) + struct.pack(">i", t) + b"\0" * 4
        if a.name:
            body += pad_tag("CHNM") + struct.pack(">Q", len(a.name) + 1) + string(a.name)
        if not a.no_size:
            data = struct.pack(">i", a.verts) + b"\0" * 4 if a.size_chunk == 4 else b"\0" * a.size_chunk
            body += pad_tag("SIZE") + struct.pack(">Q", a.size_chunk) + data
        n = a.verts - (1 if a.short and f == len(times) - 1 else 0)
        floats = b"".join(struct.pack(">fff", f, k, f + k / 8) for k in range(n))
        body += chunk("FVCA", floats)
        out += pad_tag("FOR8") + struct.pack(">Q", len(body)) + body
    if a.cut:
        out = out[: -a.cut]
    with open(a.out, "wb") as fh:
        fh.write(out)


main()
