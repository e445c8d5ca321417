"""A scene saved while a tool's detached dialog is open brings the dialog
back when it is opened again: the tool runs anew from the view state."""

import os

import steps

TOOL = """//TAMSELT Panel Again
d = NewDialog("Panel Again")
d.Int("count", "Count", 0, 3, 100)
d.Detach()
"""


def run(s):
    steps.use_script_folder(s, {"panelagain.tms": TOOL})
    steps.first_start(s)
    s.menu("Script", "Panel Again")
    s.wait_window("Panel Again", seconds=30)
    s.settle(0.5)
    scene = os.path.join(s.files, "with-panel.qmf")
    steps.save_scene_as(s, scene)
    steps.quit_program(s)

    s.start(scene)
    steps.main_window(s, contains="with-panel")
    s.wait_window("Panel Again", seconds=30)
    s.settle(0.5)
    s.screenshot("reopened")
    steps.quit_program(s)
