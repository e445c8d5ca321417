#!/usr/bin/env python3
"""Walks an Alembic archive in the Ogawa layout, written from the layout's
published description alone, and prints what it finds: the archive's
metadata and time samplings, then every object (path and metadata) and
every property (kind, type, extent, time sampling, sample count and the
sample keys). Exits non-zero at the first breach of the layout.

Layout: "Ogawa", the frozen byte (0xff), version 0 1, the root group's
offset (64-bit little-endian). A group is a child count and that many
64-bit child offsets; the top bit marks data, offset 0 an empty child.
Data is a 64-bit size, then the bytes."""
import struct
import sys

POD = ["bool", "uint8", "int8", "uint16", "int16", "uint32", "int32", "uint64", "int64",
       "float16", "float32", "float64", "string", "wstring"]
POD_SIZE = [1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 1, 4]


class Bad(Exception):
    pass


class Archive:
    def __init__(self, raw):
        self.raw = raw
        if len(raw) < 16 or raw[:5] != b"Ogawa":
            raise Bad("no Ogawa magic")
        if raw[5] != 0xFF:
            raise Bad("not frozen")
        if raw[6:8] != b"\x00\x01":
            raise Bad("version %r" % raw[6:8])
        self.root = self.u64(8)

    def u64(self, at):
        if at + 8 > len(self.raw):
            raise Bad("read past the end at %d" % at)
        return struct.unpack_from("<Q", self.raw, at)[0]

    def group(self, off):
        if off & (1 << 63):
            raise Bad("group expected at %x" % off)
        if off == 0:
            return []
        n = self.u64(off)
        if off + 8 + 8 * n > len(self.raw):
            raise Bad("group past the end")
        return [self.u64(off + 8 + 8 * i) for i in range(n)]

    def data(self, child):
        if not child & (1 << 63):
            raise Bad("data expected")
        off = child & ~(1 << 63)
        if off == 0:
            return b""
        n = self.u64(off)
        if off + 8 + n > len(self.raw):
            raise Bad("data past the end")
        return self.raw[off + 8:off + 8 + n]


class Cursor:
    def __init__(self, b):
        self.b, self.at = b, 0

    def take(self, n):
        if self.at + n > len(self.b):
            raise Bad("header runs out")
        s = self.b[self.at:self.at + n]
        self.at += n
        return s

    def u(self, width):
        return int.from_bytes(self.take(width), "little")


def read_meta_table(b):
    c, out = Cursor(b), [""]
    while c.at < len(b):
        out.append(c.take(c.u(1)).decode())
    return out


def read_samplings(b):
    c, out = Cursor(b), []
    while c.at < len(b):
        max_samples = c.u(4)
        tpc = struct.unpack("<d", c.take(8))[0]
        n = c.u(4)
        times = [struct.unpack("<d", c.take(8))[0] for _ in range(n)]
        out.append((max_samples, tpc, times))
    return out


def read_props(ar, gchild, meta, path, out):
    kids = ar.group(gchild)
    if not kids:
        return
    hdr = Cursor(ar.data(kids[-1]))
    i = 0
    while hdr.at < len(hdr.b):
        info = hdr.u(4)
        kind = info & 3
        width = [1, 2, 4, 4][(info >> 2) & 3]
        pod = (info >> 4) & 15
        extent = (info >> 12) & 255
        mi = (info >> 20) & 255
        nxt = first = last = ts = 0
        if kind != 0:
            nxt = hdr.u(width)
            if info & 0x200:
                first, last = hdr.u(width), hdr.u(width)
            elif info & 0x800:
                first = last = 0
            else:
                first, last = 1, nxt - 1
            if info & 0x100:
                ts = hdr.u(width)
        name = hdr.take(hdr.u(width)).decode()
        md = hdr.take(hdr.u(width)).decode() if mi == 255 else meta[mi]
        if i >= len(kids) - 1:
            raise Bad("more property headers than children")
        child = kids[i]
        i += 1
        full = path + "/" + name
        if kind == 0:
            out.append(("compound", full, md))
            read_props(ar, child, meta, full, out)
            continue
        samples = ar.group(child)
        per = 1 if kind == 1 else 2
        keys = []
        for s in range(0, len(samples), per):
            d = ar.data(samples[s])
            if d and len(d) < 16:
                raise Bad("sample without key")
            keys.append(d[:16].hex())
            raw = d[16:]
            if kind == 1 and pod != 12 and len(raw) != extent * POD_SIZE[pod]:
                raise Bad("scalar %s has %d bytes" % (full, len(raw)))
            if kind == 2 and pod != 12 and len(raw) % (extent * POD_SIZE[pod]):
                raise Bad("array %s of %d bytes" % (full, len(raw)))
        stored = len(samples) // per
        want = 1 if last == 0 else last - first + 2
        if nxt and stored != want:
            raise Bad("%s stores %d samples, the header asks %d" % (full, stored, want))
        out.append(("scalar" if kind == 1 else "array", full, md, POD[pod], extent, ts, nxt, keys))
    if i != len(kids) - 1:
        raise Bad("children without headers")


def read_object(ar, off, meta, path, out):
    kids = ar.group(off)
    if not kids:
        raise Bad("object without children")
    read_props(ar, kids[0], meta, path, out)
    hdr = Cursor(ar.data(kids[-1]))
    names = []
    while len(hdr.b) - hdr.at > 32:
        name = hdr.take(hdr.u(4)).decode()
        mi = hdr.u(1)
        md = hdr.take(hdr.u(4)).decode() if mi == 255 else meta[mi]
        names.append((name, md))
    if len(hdr.b) - hdr.at != 32:
        raise Bad("object headers lack their hashes")
    if len(names) != len(kids) - 2:
        raise Bad("%d headers for %d children" % (len(names), len(kids) - 2))
    for (name, md), child in zip(names, kids[1:-1]):
        full = path + "/" + name
        out.append(("object", full, md))
        read_object(ar, child, meta, full, out)


def walk(raw):
    ar = Archive(raw)
    top = ar.group(ar.root)
    if len(top) < 6:
        raise Bad("archive group has %d children" % len(top))
    version = struct.unpack("<i", ar.data(top[0]))[0]
    meta = read_meta_table(ar.data(top[5]))
    out = [("version", version, struct.unpack("<i", ar.data(top[1]))[0]),
           ("archive", ar.data(top[3]).decode())]
    for i, s in enumerate(read_samplings(ar.data(top[4]))):
        out.append(("sampling", i) + s)
    read_object(ar, top[2], meta, "", out)
    return out


def main():
    try:
        for row in walk(open(sys.argv[1], "rb").read()):
            print("\t".join(str(x) for x in row))
    except (Bad, UnicodeDecodeError, struct.error) as e:
        print("bad archive:", e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
