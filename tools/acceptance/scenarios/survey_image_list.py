"""Shot > Add Survey Shot makes a survey shot of two stills chosen in its
image-list editor; Shot > Edit Survey Image List then adds a third still
and moves it to the top. The shot follows the edited list: its first frame,
shown in the camera view after OK, is the still that was moved there."""

import os

import shots
import steps
from qmacc import Failure, write_png

EDITOR = "Survey Shot IFL Editor"


def add_still(s, path):
    """The editor's Add and the image chooser with one still."""
    s.press_button("Add")
    steps.choose_file(s, path)
    s.settle(0.5)


def make_stills(folder):
    """Three stills that no two corners share: a survey's unrelated photos."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for k, name in enumerate(("north", "east", "south")):
        path = os.path.join(folder, name + ".png")
        write_png(path, shots.WIDTH, shots.HEIGHT,
                        lambda x, y, k=k: (40 + 80 * k, 200 * x // shots.WIDTH, 200 * y // shots.HEIGHT))
        paths.append(path)
    return paths


def list_names(path):
    with open(path) as f:
        return [os.path.basename(line.strip()) for line in f if line.strip()]


def run(s):
    stills = make_stills(os.path.join(s.files, "stills"))
    listing = os.path.join(s.files, "survey.ifl")
    steps.first_start(s)

    s.menu("Shot", "Add Survey Shot")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the list chooser")
    s.settle(0.3)
    steps.type_path(s, chooser, listing, "ctrl+a")
    steps.press_to_close(s, chooser, "Save")
    s.wait_window(EDITOR)
    add_still(s, stills[1])
    add_still(s, stills[2])
    s.screenshot("new-survey")
    s.press_button("OK")
    s.wait_no_window(EDITOR)
    # The new shot's settings, as after any new shot.
    s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(listing) and "Settings" in a.name,
           seconds=30, what="the shot settings")
    s.settle(0.3)
    s.press_button("OK")
    steps.main_window(s, contains=os.path.basename(listing))
    steps.camera_view_shows(s, stills[1], name="before-edit")

    s.menu("Shot", "Edit Survey Image List")
    # Clear of the floating camera view, which would cover its buttons.
    editor = s.wait_window(EDITOR)
    s.run_xdotool("windowmove", "--sync", str(editor), "1000", "500")
    s.activate(editor)
    s.settle(0.5)
    add_still(s, stills[0])  # after the last entry, and selected
    s.press_button("Move Up")
    s.press_button("Move Up")
    s.screenshot("edited")
    s.press_button("OK")
    s.wait_no_window(EDITOR)
    want = [os.path.basename(p) for p in (stills[0], stills[1], stills[2])]
    try:
        # OK writes the list once the dialog has gone.
        steps.wait_until(s, lambda: list_names(listing) == want, 20, "the edited list")
    except Failure:
        raise Failure("the list holds %r, not %r" % (list_names(listing), want))
    steps.camera_view_shows(s, stills[0], name="after-edit")
    steps.quit_program(s, save="No")
