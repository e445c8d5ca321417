"""File > New with an ARRIRAW MXF clip while /dev/shm is full (a 64 kB
tmpfs mounted over it for the program alone, filled): the frames come
over the helper's connection instead of shared memory, the camera view
shows the clip's first frame, not a black one, the status line says
nothing of shared memory, and the error log says why it was not used."""

import ctypes
import os

import shots
import steps
from qmacc import Failure
from scenarios.new_arri_clip import write_mxf
from scenarios.raw_helper_killed import status_shows

CLONE_NEWNS, CLONE_NEWUSER = 0x00020000, 0x10000000
MS_REC, MS_PRIVATE = 0x4000, 1 << 18


def full_shm():
    """In the program's child before it starts: a mount namespace of its
    own (of a user namespace of its own when not root) with a full 64 kB
    tmpfs over /dev/shm. Raising here fails the start."""
    libc = ctypes.CDLL(None, use_errno=True)
    uid, gid = os.getuid(), os.getgid()
    if uid == 0:
        ok = libc.unshare(CLONE_NEWNS) == 0
    else:
        ok = libc.unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0
        if ok:
            with open("/proc/self/setgroups", "w") as f:
                f.write("deny")
            with open("/proc/self/uid_map", "w") as f:
                f.write("%d %d 1" % (uid, uid))
            with open("/proc/self/gid_map", "w") as f:
                f.write("%d %d 1" % (gid, gid))
    if not ok or libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0 or \
            libc.mount(b"tmpfs", b"/dev/shm", b"tmpfs", 0, b"size=64k") != 0:
        raise OSError(ctypes.get_errno(), "no private /dev/shm: " + os.strerror(ctypes.get_errno()))
    with open("/dev/shm/filled", "wb") as f:
        f.write(b"\1" * 65536)


def run(s):
    s.program = steps.staged_copy_with_test_libraries(
        s, "Frameworks", ["libArriMxf.so", "libArriImageSdk.so.8"])
    clip = os.path.join(s.files, "clip.mxf")
    write_mxf(clip, 3)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    s.start(preexec_fn=full_shm)
    steps.answer_terms(s)
    steps.answer_language(s)
    steps.main_window(s)
    steps.new_scene_with_shot(s, clip)
    box = steps.camera_view_shows(s, first)
    steps.check_feature(s, box, 0)
    log = os.path.join(s.user, "Quillmere_error_log.txt")
    with open(log, errors="replace") as f:
        said = f.read()
    if "couldn't open shared memory (" not in said:
        raise Failure("the error log does not say why shared memory was not used: %r" % said[-1500:])
    if status_shows(s, "Couldn't open shared memory: Couldn't CreateShared", seconds=2):
        raise Failure("the status line says shared memory could not be opened")
    steps.quit_program(s, save="No")
