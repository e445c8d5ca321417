"""The file chooser answers a typed path at the first try: File > New's
chooser, opened on a list of recent files, opens the shot typed after
Control+L with one Return; File > Save's chooser saves the scene to the
path typed in its name field with one Return; a second File > New's
chooser opens the shot typed after Control+L with one press of Open. While
a path is typed its completion never drops a list over the chooser, which
would take that key or that press for itself."""

import os
import shots
import steps

RECENT = """<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
%s</xbel>
"""
ITEM = """  <bookmark href="file://%s" added="2027-01-01T10:00:00Z" modified="2027-01-01T10:00:00Z"
            visited="2027-01-01T10:00:00Z">
    <info><metadata owner="http://freedesktop.org">
      <mime:mime-type type="image/png"/>
      <bookmark:applications><bookmark:application name="quillmere" exec="'quillmere %%u'"
        modified="2027-01-01T10:00:00Z" count="1"/></bookmark:applications>
    </metadata></info>
  </bookmark>
"""


def recent_files(s, paths):
    """GTK's list of recent files in the session's data folder."""
    with open(os.path.join(s.env["XDG_DATA_HOME"], "recently-used.xbel"), "w") as f:
        f.write(RECENT % "".join(ITEM % p for p in paths))


def return_key(s):
    return lambda: s.key("Return")


def new_shot(s, path, press, what):
    """File > New's chooser given the shot's path after Control+L and
    answered by one press; the shot's settings taken with OK."""
    s.menu("File", "New")
    steps.answer_no_until_chooser(s)
    shot_chooser = chooser(s, "File > New's chooser")
    steps.type_path(s, shot_chooser, path, "ctrl+l")
    steps.chooser_closes(s, shot_chooser, press, what)
    s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(path) and "Settings" in a.name,
           seconds=30, what="the shot settings")
    s.settle(0.3)
    s.press_button("OK")
    steps.main_window(s, contains=os.path.basename(path))


def chooser(s, what):
    found = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what=what)
    s.settle(0.3)
    return found


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    others = shots.make_sequence(os.path.join(s.files, "older"))
    recent_files(s, [others, os.path.join(os.path.dirname(others), "shot_0002.png")])
    scene = os.path.join(s.files, "scene.qmf")
    steps.first_start(s)
    new_shot(s, first, return_key(s), "Return after the typed shot, on the recent files")
    s.menu("File", "Save")
    save_chooser = chooser(s, "the save chooser")
    steps.type_path(s, save_chooser, scene, "ctrl+a")
    steps.chooser_closes(s, save_chooser, return_key(s), "Return after the typed scene path")
    steps.wait_until(s, lambda: os.path.exists(scene), 30, "the scene file %s" % scene)
    new_shot(s, others, lambda: s.press_button("Open"), "a press of Open after the typed shot")
    steps.quit_program(s, save="No")
