"""A camera maker's library that others may change is refused, and the
program says why: in a staged copy whose test libraries are writable by
their group, File > New with a Blackmagic RAW clip and then with an R3D
clip each put the helper's reason on the status line, naming the library
and what is wrong with it (the shot settings that follow are cancelled)."""

import os
import stat

from qmacc import Failure, deadline_loop
import steps

from scenarios.new_braw_clip import write_braw
from scenarios.new_r3d_clip import write_r3d

LIBRARIES = {
    "braw": ("Frameworks/BlackmagicRawAPI.framework/libBlackmagicRawAPI.so",
             "Couldn't configure gpu/cpu: Blackmagic RAW library not available: untrusted library "),
    "r3d": ("MacOS/libR3DSDK.so", "Couldn't initialize, error 1, dir <"),
}


def status_starting(s, start, part, seconds=30):
    """Waits until the status line shows a text that starts with `start` and
    holds `part`."""
    what = "the status line to say %r ... %r" % (start, part)
    for _ in deadline_loop(seconds, what):
        s.check_alive()
        try:
            return s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(start) and
                          part in a.name, seconds=1, what=what).name
        except Failure:
            pass


def run(s):
    s.program = steps.staged_copy_with_test_library_files(s, [f for f, _ in LIBRARIES.values()])
    contents = os.path.dirname(os.path.dirname(s.program))
    for name, _ in LIBRARIES.values():
        os.chmod(os.path.join(contents, name), 0o775)
    steps.first_start(s)
    for kind, write in (("braw", write_braw), ("r3d", write_r3d)):
        library, start = LIBRARIES[kind]
        clip = os.path.join(s.files, "clip." + kind)
        write(clip, 3)
        s.menu("File", "New")
        steps.answer_no_until_chooser(s)
        steps.choose_file(s, clip)
        path = os.path.join(contents, library)
        status_starting(s, start, path + " is writable by group or others")
        s.screenshot("refused-" + kind)
        # The settings of a shot without frames follow: cancelled.
        settings = s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(clip) and
                          "Settings" in a.name, seconds=30, what="the shot settings")
        title = settings.name
        s.settle(0.3)
        s.press_button("Cancel")
        s.wait_no_window(title)
    # The last File > New replaced the scene by an empty one whose shot was
    # cancelled: whether the quit asks to save depends on nothing here.
    s.menu("Quillmere", "Quit Quillmere")
    for _ in deadline_loop(30, "the program to end, a save question answered No"):
        if not s.running():
            break
        try:
            s.find(lambda a: a.getRoleName() == "alert", seconds=1, what="the save question")
            s.press_button("No")
        except Failure:
            pass
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("the program ended with status %d" % code)
