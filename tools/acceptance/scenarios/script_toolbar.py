"""Script > Script bars opens a script toolbar from an extra script folder
with an empty user folder: its one good line is a button, a bad line and a
command naming no script are reported, and the button runs its tool."""

import steps
from qmacc import Failure, texts_in

TOOL = """//TAMSELT Bar Hello
Scene.BatcherMessage("hello from the bar")
"""

BAR = """//TOOLBAR Hello Bar
"Say hello" "Bar Hello"
not an entry
"Lost" "No Such Script"
"""


def dismiss(s, text):
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the %r message" % text)
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    if text not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, text))
    s.press_button("OK")
    s.settle(0.5)


def run(s):
    steps.use_script_folder(s, {"hello.tms": TOOL, "hello.tbi": BAR})
    steps.first_start(s)
    s.menu("Script", "Script bars", "Hello Bar")
    dismiss(s, "not an entry")
    dismiss(s, "No Such Script")
    s.wait_window("Hello Bar", seconds=30)
    s.screenshot("toolbar")
    s.press_button("Say hello")
    dismiss(s, "hello from the bar")
    steps.quit_program(s)
