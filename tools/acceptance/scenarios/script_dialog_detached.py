"""A tool script from the Script menu with an empty user folder detaches its
settings dialog: the script's run ends while the window stays, a number is
typed over its default, the dialog's own button calls the script's function,
which reads back the typed value, and the program quits with the window
still open."""

import steps
from qmacc import Failure

TOOL = """//TAMSELT Panel Check
function go()
    Scene.BatcherMessage("count is " d.count)
    r = []
    r["accept"] = "Count check"
    return r
end
d = NewDialog("panelcheck", "Panel Check")
d.Int("count", "Count", 0, 3, 100)
d.Button("go", "Check", "Go")
d.Detach()
Scene.BatcherMessage("the script went on")
"""


def run(s):
    steps.use_script_folder(s, {"panelcheck.tms": TOOL})
    steps.first_start(s)
    s.menu("Script", "Panel Check")
    s.wait_window("Panel Check", seconds=30)
    s.settle(0.5)
    field = s.find(lambda a: a.getRoleName() == "text" and a.queryText().getText(0, -1) == "3", seconds=20,
                   what="the Count field")
    s.click_element(field)
    s.key("ctrl+a")
    s.type_text("42")
    s.screenshot("detached")
    s.press_button("Go")
    steps.dismiss_alert(s, "count is 42", "the function's message")
    if not s.windows("Panel Check"):
        raise Failure("the detached dialog went with its function's call")
    steps.quit_program(s)
