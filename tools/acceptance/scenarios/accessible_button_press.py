"""A screen reader presses the program's self-drawn buttons over the
accessibility bus, by the one action a GTK button has ("click"): the
language dialog's OK, pressed so, closes the dialog with its choice kept
(the next start does not ask again), and the main window follows."""

from qmacc import Failure
import steps


def run(s):
    s.start()
    steps.answer_terms(s)
    dialog = steps.language_dialog(s)
    s.settle(0.3)
    steps.press_by_action(dialog, "OK")
    s.wait_no_window(steps.LANGUAGE)
    steps.main_window(s)
    steps.quit_program(s)
    s.start()
    steps.main_window(s)
    if s.windows(steps.LANGUAGE):
        raise Failure("the language dialog came back after its OK was pressed over the bus")
    steps.quit_program(s)
