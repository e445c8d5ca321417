"""A tool script from the Script menu with an empty user folder shows its
settings dialog: a number typed over its default, Tab to the next field and
a number typed there, then OK, and the script reads back both values."""

import steps

TOOL = """//TAMSELT Dialog Check
d = NewDialog("dlgcheck", "Dialog Check")
d.Int("count", "Count", 0, 3, 100)
d.Int("width", "Width", 0, 5, 100)
d.Show()
Scene.BatcherMessage("count is " d.count " width " d.width)
"""


def run(s):
    steps.use_script_folder(s, {"dialogcheck.tms": TOOL})
    steps.first_start(s)
    s.menu("Script", "Dialog Check")
    s.wait_window("Dialog Check", seconds=30)
    s.settle(0.5)
    field = s.find(lambda a: a.getRoleName() == "text" and a.queryText().getText(0, -1) == "3", seconds=20,
                   what="the Count field")
    s.click_element(field)
    s.key("ctrl+a")
    s.type_text("42")
    s.key("Tab")  # to the Width field, its text selected
    s.type_text("7")
    s.screenshot("dialog")
    s.press_button("OK")
    steps.dismiss_alert(s, "count is 42 width 7", "the script's message")
    steps.quit_program(s)
