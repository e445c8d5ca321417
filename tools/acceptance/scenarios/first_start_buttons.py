"""First start answered by the buttons: the agreement's text shows in a
window of its own before the licence question (no program here opens the
document) and goes with the answer; No to the licence ends the program;
Yes and the language dialog's OK reach the main window, and the next start
does not ask about the language again; Help > License Agreement shows the
agreement's window again."""

from qmacc import Failure, texts_in
import steps

TERMS_WINDOW = "Product License Agreement"


def terms_shown(s):
    """The window holding the agreement, with its text, beside the question."""
    window = s.find_named("frame", TERMS_WINDOW, seconds=30)
    s.find_named("alert", steps.TERMS, seconds=30)
    text = " ".join(texts_in(window))
    if "QUILLMERE PRODUCT LICENSE AGREEMENT" not in text or "No warranty" not in text:
        raise Failure("the agreement's window holds %r" % text[:300])
    return window


def selects_under_question(s):
    """A drag over the agreement's text selects it while the question
    waits: the window takes input under the alert."""
    x, y, w, h = s.geometry(s.wait_window(TERMS_WINDOW))
    alert = s.geometry(s.wait_window(steps.TERMS))
    # The text's first lines, above the alert when it lies over the window.
    bottom = min(y + 200, alert[1] - 10) if alert[0] < x + w and alert[1] > y else y + 200
    if bottom < y + 60:
        raise Failure("the question covers the agreement (see %s)" % s.screenshot("terms-covered"))
    box = (x + 10, y + 20, w - 40, bottom - y - 20)
    before = s.grab()
    s.drag(x + 30, y + 40, x + w - 40, bottom - 10)
    s.settle(1.0)
    if steps.differing(before, s.grab(), box) < 20:
        raise Failure("a drag over the agreement selected nothing while the question was asked (see %s)"
                      % s.screenshot("terms-select"))


def run(s):
    s.start()
    terms_shown(s)
    s.settle(0.3)
    s.press_button("No")
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("declining the licence ended with status %d" % code)

    s.start()
    terms_shown(s)
    selects_under_question(s)
    steps.answer_terms(s)
    if s.windows(TERMS_WINDOW):
        s.wait_no_window(TERMS_WINDOW)
    steps.answer_language(s, "button")
    steps.main_window(s)
    steps.quit_program(s)

    s.start()
    steps.main_window(s)
    if s.windows(steps.LANGUAGE):
        raise Failure("the language dialog came back after OK")
    # Help > License Agreement shows the same window again.
    s.menu("Help", "License Agreement")
    window = s.wait_window(TERMS_WINDOW)
    s.activate(window)
    s.key("alt+F4")
    s.wait_no_window(TERMS_WINDOW)
    steps.quit_program(s)
