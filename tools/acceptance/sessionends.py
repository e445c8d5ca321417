"""What the scenarios of a session's end share: a saved scene with one
change more, the shut-down copy beside it and the checks on both."""

import os

import shots
import steps
from qmacc import Failure


def saved_scene(s, name, *args):
    """A first start (with `args`), a new scene with a PNG sequence and a
    tracker made by a click, saved as `name` in the session's files. The
    path of the scene file."""
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s, *args)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    path = os.path.join(s.files, name)
    steps.save_scene_as(s, path)
    return path


def change(s):
    """One change as a user makes it (Ctrl+A, Delete: the trackers go),
    once the title carries the edited mark."""
    steps.main_window(s)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.3)
    s.key("ctrl+a")
    s.settle(0.3)
    s.key("Delete")
    return steps.main_window(s, title_prefix="*")


def shutdown_copy(path, folder=None):
    """Where the end of the session keeps the changed scene: beside its file
    as <name>SystemShutDown.qmf, or in `folder` when given."""
    base = os.path.splitext(os.path.basename(path))[0] + "SystemShutDown.qmf"
    return os.path.join(folder or os.path.dirname(path), base)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_kept(path, what):
    """A whole scene file (a gzip stream) at `path`."""
    if not os.path.exists(path):
        raise Failure("%s: no copy of the changed scene at %s" % (what, path))
    if read(path)[:2] != b"\x1f\x8b":
        raise Failure("%s: %s is not a scene file" % (what, path))


def ends(s, what, status=0, seconds=30):
    code = s.wait_exit(seconds)
    if code != status:
        raise Failure("the program ended with status %d after %s" % (code, what))
