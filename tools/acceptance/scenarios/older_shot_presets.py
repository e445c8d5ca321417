"""On the older build, the shot settings dialog of a new scene offers the
image-format presets of "shotpreset.txt": with an empty user folder and no
factory file it says "Could not find shotpresets?!"; its list's "Save As..."
(chosen with the mouse) names a preset after the shot's values, which the
user's "shotpreset.txt" then holds."""

import os

import shots
import steps
from qmacc import Failure, extents, find_all, texts_in

NAME = "Older Cam"


def preset_list(s, dialog):
    """The list of presets: the rightmost box on the row of the dialog's
    "Stereo off" button (the simplified form's top row)."""
    _, sy, _, sh = extents(s.find_named("push button", "Stereo off", root=dialog))
    row = [a for a in find_all(dialog, lambda a: a.getRoleName() == "panel")
           if abs(extents(a)[1] - sy) <= sh // 2 and extents(a)[3] <= 2 * sh]
    if not row:
        raise Failure("the shot settings show no box beside Stereo")
    return max(row, key=lambda a: extents(a)[0])


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    s.menu("File", "New")
    steps.answer_no_until_chooser(s)
    steps.choose_file(s, first)
    # The dialog reads the presets as it opens.
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the missing presets message")
    shown = " ".join(texts_in(alert))
    if "Could not find shotpresets?!" not in shown:
        raise Failure("the message at the dialog's opening says %r" % shown)
    s.press_button("OK")
    dialog = s.find(lambda a: a.getRoleName() == "frame" and "Settings" in a.name, seconds=30,
                    what="the shot settings")
    s.settle(0.5)
    x, y, w, h = extents(preset_list(s, dialog))
    s.click(x + w // 2, y + h // 2)
    s.settle(0.8)
    s.screenshot("preset-list-open")
    # The caption, the current row, lies over the box; "Save As..." below.
    s.click(x + w // 2, y + h // 2 + round(h * 0.9))
    prompt = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == "Set Preset Name",
                    seconds=30, what="the preset name prompt")
    s.settle(0.3)
    s.key("ctrl+a")
    s.type_text(NAME)
    s.settle(0.3)
    # The prompt's own OK: the settings dialog beneath has one too.
    s.click_element(s.find_named("push button", "OK", root=prompt))
    path = os.path.join(s.user, "shotpreset.txt")
    steps.wait_until(s, lambda: os.path.exists(path), 30, "the user's preset file %s" % path)
    s.settle(0.5)
    s.screenshot("preset-saved")
    s.press_button("OK")
    steps.main_window(s, contains=os.path.basename(first))
    steps.quit_program(s, save="No")
    with open(path, errors="replace") as f:
        text = f.read()
    for line in ("config 'u000'", 'name "%s"' % NAME, "SHOT 1"):
        if line not in text:
            raise Failure("the preset file lacks %r: %r" % (line, text))
