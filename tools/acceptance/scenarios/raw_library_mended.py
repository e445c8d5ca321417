"""A camera maker's library refused, then mended: in a staged copy whose
test libraries are writable by their group, File > New with an R3D clip
puts r3dhost's reason on the status line and the shot shows no frame. With
the library given mode 755, Shot > Flush Shot Cache starts a new r3dhost,
the camera pane shows the clip's first frame and the reason leaves the
status line, and the shot takes the clip's 40 frames and shape in place of
those of the shot without frames it was opened as; Edit > Undo brings
those back, and Shot > Flush Shot Cache takes the clip's shape again. A
Blackmagic RAW clip refused the same way decodes once its library is
mended and File > New opens the same clip again."""

import os

from qmacc import Failure, deadline_loop, texts_in
import shots
import steps

from scenarios.new_braw_clip import write_braw
from scenarios.new_r3d_clip import write_r3d
from scenarios.raw_helper_killed import helpers_of
from scenarios.raw_library_refused import LIBRARIES, status_starting


def reason_shown(s, start):
    """Whether the status line shows a text that starts with `start`."""
    try:
        s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(start), seconds=1,
               what="the reason on the status line")
        return True
    except Failure:
        return False


def refused(s, contents, kind, clip):
    """File > New with the clip: the helper's reason shows; the settings of
    the shot without frames are taken as they are."""
    library, start = LIBRARIES[kind]
    s.menu("File", "New")
    steps.answer_no_until_chooser(s)
    steps.choose_file(s, clip)
    status_starting(s, start, os.path.join(contents, library) + " is writable by group or others")
    s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(clip) and
           "Settings" in a.name, seconds=30, what="the shot settings")
    s.settle(0.3)
    s.press_button("OK")
    steps.main_window(s, contains=os.path.basename(clip))
    s.screenshot("refused-" + kind)


def decodes(s, first, kind, name):
    """The camera pane shows the clip's first frame, one helper of its kind
    runs and the reason is gone from the status line."""
    box = steps.camera_pane_shows(s, first)
    steps.check_feature(s, box, 0)
    if len(helpers_of(s.proc.pid, name)) != 1:
        raise Failure("no %s serves the mended library's clip" % name)
    for _ in deadline_loop(20, "the reason to leave the status line"):
        s.check_alive()
        if not reason_shown(s, LIBRARIES[kind][1]):
            break
    s.screenshot("mended-" + kind)


def shot_details(s):
    """The shot settings' details text (Shot > Edit Shot, then Cancel)."""
    steps.edit_shot_full_form(s)
    frame = s.find(lambda a: a.getRoleName() == "frame" and "Settings" in a.name, seconds=30,
                   what="the shot settings")
    details = [t for t in texts_in(frame) if t.startswith("Images ")]
    s.press_button("Cancel")
    s.settle(0.5)
    return details[0] if details else ""


def run(s):
    s.program = steps.staged_copy_with_test_library_files(s, [f for f, _ in LIBRARIES.values()])
    contents = os.path.dirname(os.path.dirname(s.program))
    for name, _ in LIBRARIES.values():
        os.chmod(os.path.join(contents, name), 0o775)
    first = shots.make_sequence(os.path.join(s.files, "frames"), 1)
    r3d = os.path.join(s.files, "clip.r3d")
    braw = os.path.join(s.files, "clip.braw")
    write_r3d(r3d, 40)
    write_braw(braw, 3)
    steps.first_start(s)

    refused(s, contents, "r3d", r3d)
    os.chmod(os.path.join(contents, LIBRARIES["r3d"][0]), 0o755)
    s.menu("Shot", "Flush Shot Cache")
    decodes(s, first, "r3d", "r3dhost")
    details = shot_details(s)
    want = "Images %d x %d, aspect %.3f\r40 frames" % (shots.WIDTH, shots.HEIGHT, shots.WIDTH / shots.HEIGHT)
    if not details.startswith(want):
        raise Failure("after Flush Shot Cache the shot settings say %r, not %r" % (details, want))
    steps.wait_undo_step(s, "Shot images read")
    s.menu("Edit", "Undo*")
    s.settle(0.5)
    undone = shot_details(s)
    if undone.startswith(want):
        raise Failure("Edit > Undo left the shot settings at %r" % undone)
    s.menu("Shot", "Flush Shot Cache")
    s.settle(1)
    details = shot_details(s)
    if not details.startswith(want):
        raise Failure("after Undo and Flush Shot Cache the shot settings say %r, not %r (see %s)"
                      % (details, want, s.screenshot("undo-flush")))

    refused(s, contents, "braw", braw)
    os.chmod(os.path.join(contents, LIBRARIES["braw"][0]), 0o755)
    steps.new_scene_with_shot(s, braw)
    decodes(s, first, "braw", "brawhost")
    steps.quit_program(s, save="No")
