"""A start file named from its own folder stays where it was named:
`quillmere rel.qmf` started in the scene's folder, the current folder then
changed by a client ("OTHER" SETCURDIR1), a change and SAVEFILENOW write
the scene into its own folder and nothing into the other; QMFFILENAME and
the recent list hold the whole path."""

import os

import sessionends
import steps
from listenerclient import Observer
from qmacc import Failure
from scenarios.no_then_escape import held_port

PIN = "RelativeStart"


def run(s):
    held = held_port()
    port = held.getsockname()[1]
    path = sessionends.saved_scene(s, "rel.qmf", "-port", str(port), "-pin", PIN)
    steps.quit_program(s)
    saved = sessionends.read(path)
    other = os.path.join(s.work, "other")
    os.makedirs(other)

    s.start("rel.qmf", "-port", str(port), "-pin", PIN, cwd=os.path.dirname(path))
    steps.main_window(s, contains="rel - ")
    client = Observer(port, PIN)
    try:
        moved = client.ask('"%s" SETCURDIR1 GETCURDIR' % other)
        if other not in moved:
            raise Failure("SETCURDIR1 to %s answered %r" % (other, moved))
        sessionends.change(s)
        said = client.ask("SAVEFILENOW QMFFILENAME 0 GETMRUFILE1")
    finally:
        client.close()
    whole = '"%s"' % path
    if said != "1 %s %s" % (whole, whole):
        raise Failure("SAVEFILENOW QMFFILENAME 0 GETMRUFILE1 answered %r, not the save and %s twice" % (said, whole))
    if os.path.exists(os.path.join(other, "rel.qmf")):
        raise Failure("the save wrote a new rel.qmf in the folder made current later")
    if sessionends.read(path) == saved:
        raise Failure("the scene's own file was not saved with the change")
    steps.quit_program(s)
