"""A screen reader presses the program's self-drawn buttons over the
accessibility bus, by the one action a GTK button has ("click"): the
language dialog's OK, pressed so, closes the dialog with its choice kept
(the next start does not ask again), and the main window follows."""

from qmacc import Failure, find_in
import steps


def press_by_action(s, root, name):
    """The push button `name` below root, pressed through its action."""
    button = find_in(root, lambda a: a.getRoleName() == "push button" and a.name == name)
    if button is None:
        raise Failure("no push button %r" % name)
    try:
        action = button.queryAction()
    except NotImplementedError:
        raise Failure("the push button %r offers no action" % name)
    names = [action.getName(i) for i in range(action.nActions)]
    if "click" not in names:
        raise Failure("the push button %r offers %r, not \"click\"" % (name, names))
    if not action.doAction(names.index("click")):
        raise Failure("the push button %r refused its click" % name)


def run(s):
    s.start()
    steps.answer_terms(s)
    dialog = steps.language_dialog(s)
    s.settle(0.3)
    press_by_action(s, dialog, "OK")
    s.wait_no_window(steps.LANGUAGE)
    steps.main_window(s)
    steps.quit_program(s)
    s.start()
    steps.main_window(s)
    if s.windows(steps.LANGUAGE):
        raise Failure("the language dialog came back after its OK was pressed over the bus")
    steps.quit_program(s)
