"""First start answered by Escape: Escape to the licence question declines it
and the program ends without a report; accepted, Escape to the language
question still reaches the main window."""

from qmacc import Failure
import steps


def run(s):
    s.start()
    s.find_named("alert", steps.TERMS, seconds=30)
    s.settle(0.3)
    s.key("Escape")
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("declining the licence ended with status %d" % code)

    s.start()
    steps.answer_terms(s)
    steps.answer_language(s, "escape")
    steps.main_window(s)
    s.screenshot("main-window")
    steps.quit_program(s)
