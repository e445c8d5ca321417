"""Ctrl+S takes the title's edited mark away: a saved scene changed once
(Ctrl+A, Delete: the title shows the mark) and saved by Ctrl+S in the camera
view shows its title without the mark, and Quit asks nothing."""

import steps
import sessionends
from qmacc import Failure, deadline_loop


def run(s):
    sessionends.saved_scene(s, "marked.qmf")
    sessionends.change(s)
    s.activate(s.wait_window(steps.CAMERA_VIEW))
    s.settle(0.3)
    s.key("ctrl+s")
    title = None
    for _ in deadline_loop(30, "the title without its edited mark after Ctrl+S"):
        s.check_alive()
        title = steps.main_window(s)
        if not title.startswith("*"):
            break
        s.settle(0.3)
    steps.quit_program(s)
