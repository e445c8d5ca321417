"""A sentence typed in the assistant sets a field of a modal dialog: with
Edit > Edit Preferences open over the main window, "set the field beside
`Default Sensor Width` so that its value becomes 30" finds the label in the
dialog, the spinner to its right, and sets it; the dialog's spinner then
shows 30 (read by an observer through the listener's own window words),
and Cancel leaves the preferences as they were."""

import steps
import listenerclient as observer
from qmacc import Failure
from scenarios.parlune_chat import CHAT
from scenarios.parlune_launch import staged_copy

PREFERENCES = "Preferences"
SENSOR_WIDTH = 1138  # the spinner's control id in the dialog's template
SENTENCE = "set the field beside `Default Sensor Width` so that its value becomes 30"


def spinner_text(watcher):
    """The dialog's sensor width spinner's text, found by its control id in
    the pop-up window, or None while no pop-up is open."""
    reply = watcher.ask("POPUPWINDOW %d FINDBYID2 WINDOWNAME1" % SENSOR_WIDTH)
    return reply.strip('"') if reply.startswith('"') else None


def shows(text, value):
    try:
        return text is not None and abs(float(text) - value) < 1e-9
    except ValueError:
        return False


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    pid, args = observer.wait_own_assistant(s, app)
    try:
        watcher = observer.Observer(*observer.port_and_pin(args))
        s.menu("Edit", "Edit Preferences")
        s.find(lambda a: a.getRoleName() == "frame" and a.name == PREFERENCES, seconds=30,
               what="the Preferences dialog")
        s.settle(0.5)
        before = spinner_text(watcher)
        if before is None or shows(before, 30):
            raise Failure("the sensor width spinner shows %r before the sentence" % before)
        steps.type_into_chat(s, chat, SENTENCE)
        s.key("Return")
        try:
            steps.wait_until(s, lambda: shows(spinner_text(watcher), 30), 30, "the spinner showing 30")
        except Failure:
            s.screenshot("spinner-not-set")
            raise
        s.screenshot("spinner-set")
        s.press_button("Cancel")
        s.wait_no_window(PREFERENCES)
        watcher.close()
    finally:
        observer.end(pid)
    steps.quit_program(s)
