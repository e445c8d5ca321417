"""The X server ended under a saved scene with one change more (a remote
session that drops): the program keeps the shut-down copy beside the file
before it ends, and the file stays as saved."""

import sessionends
from qmacc import Failure


def run(s):
    path = sessionends.saved_scene(s, "dropped.qmf")
    saved = sessionends.read(path)
    sessionends.change(s)
    s.xvfb.kill()
    s.xvfb.wait(timeout=10)
    try:
        code = s.proc.wait(timeout=30)
    except Exception:
        raise Failure("the program did not end within 30 s of the display's end")
    if code < 0:
        raise Failure("the program ended by signal %d when the display went" % -code)
    sessionends.check_kept(sessionends.shutdown_copy(path), "the display's end")
    if sessionends.read(path) != saved:
        raise Failure("the scene file was written over")
