"""A scene file from an older version, which kept its rooms as texts in the
scene's settings, opened with File > Open in a fresh start: the room bar
holds that scene's two rooms, the second current as it was at the save.
The older file is a saved scene with those settings written into it."""

import gzip
import os
import struct

from qmacc import Failure
import shots
import steps

# Scene settings fields: the older rooms and the room at the save.
OLD_ROOMS, ROOM_AT_SAVE = 69, 70
TAG_NODES, TAG_LIST, TAG_INT, TAG_STR = 1, 2, 3, 5
ROOMS = ["Older A\tQuad\t\t\t0\t-2\t0\t-2\t", "Older B\tQuad\t\t\t0\t-2\t0\t-2\t"]


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def int(self):
        v, = struct.unpack_from("<i", self.data, self.at)
        self.at += 4
        return v

    def take(self, n):
        b = self.data[self.at:self.at + n]
        self.at += n
        return b


def read_node(r, tag):
    """A node as (tag, payload): a NodeTab's list of children, else bytes."""
    if tag == TAG_NODES:
        return tag, [read_child(r) for _ in range(r.int())]
    if tag == TAG_LIST:
        start = r.at
        _, length, count = r.int(), r.int(), r.int()
        r.take(length * (count + 1))
        return tag, r.data[start:r.at]
    start = r.at
    r.take(r.int())
    return tag, r.data[start:r.at]


def read_child(r):
    tag = r.int()
    return (0, b"") if tag == 0 else read_node(r, tag)


def write_node(node, out):
    tag, payload = node
    if tag == TAG_NODES:
        out.append(struct.pack("<i", len(payload)))
        for child in payload:
            out.append(struct.pack("<i", child[0]))
            if child[0] != 0:
                write_node(child, out)
    else:
        out.append(payload)


def datum(tag, value):
    return tag, struct.pack("<i", len(value)) + value


def make_older(path):
    """Writes the older rooms into the saved scene's settings."""
    with gzip.open(path, "rb") as f:
        r = Reader(f.read())
    root = read_node(r, TAG_NODES)
    settings = root[1][0][1]
    if len(settings) <= ROOM_AT_SAVE:
        raise Failure("the saved scene's settings hold %d fields" % len(settings))
    settings[OLD_ROOMS] = (TAG_NODES, [datum(TAG_STR, t.encode() + b"\0") for t in ROOMS])
    settings[ROOM_AT_SAVE] = datum(TAG_INT, struct.pack("<i", 1))
    out = []
    write_node(root, out)
    with gzip.open(path, "wb") as f:
        f.write(b"".join(out))


def room_tabs(s):
    """The room bar's tab middles, and which of them is current: the tabs sit
    side by side from the bar's left end; the bar's drop-down lists follow
    far to their right."""
    _, middles, current = steps.room_bar(s)
    tabs = middles[:1]
    for m in middles[1:]:
        if m - tabs[-1] > 200:
            break
        tabs.append(m)
    return tabs, current


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    scene = os.path.join(s.files, "older.qmf")
    steps.save_scene_as(s, scene)
    steps.quit_program(s)
    make_older(scene)

    s.start()
    steps.main_window(s)
    s.settle(1.0)
    s.menu("File", "Open")
    steps.choose_file(s, scene)
    steps.main_window(s, contains="older")
    tabs, current = [], -1
    for _ in range(20):
        tabs, current = room_tabs(s)
        if len(tabs) == len(ROOMS) and current == 1:
            break
        s.settle(0.5)
    else:
        raise Failure("the room bar shows %d rooms with room %d current, not the older scene's %d with the "
                      "second current (see %s)" % (len(tabs), current, len(ROOMS), s.screenshot("rooms")))
    s.screenshot("older-rooms")
    # Opening changed nothing of the scene: no save question.
    steps.quit_program(s)
