"""First start answered by the buttons: No to the licence ends the program;
Yes and the language dialog's OK reach the main window, and the next start
does not ask about the language again."""

from qmacc import Failure
import steps


def run(s):
    s.start()
    s.find_named("alert", steps.TERMS, seconds=30)
    s.settle(0.3)
    s.press_button("No")
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("declining the licence ended with status %d" % code)

    s.start()
    steps.answer_terms(s)
    steps.answer_language(s, "button")
    steps.main_window(s)
    steps.quit_program(s)

    s.start()
    steps.main_window(s)
    if s.windows(steps.LANGUAGE):
        raise Failure("the language dialog came back after OK")
    steps.quit_program(s)
