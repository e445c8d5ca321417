"""Numbers typed on an American desktop (en_US.UTF-8), where "2,500" is
two thousand five hundred: "1.5" typed into the Scene Settings' Near Clip
spinner is one and a half, and "2,500" is refused, the spinner keeping 1.5
(it was taken as 2.5 before, the digit group read as a fraction)."""

import localerun
import steps


def run(s):
    s.use_locale("en_US.UTF-8")
    steps.first_start(s)
    localerun.numbers_typed_into_spinner(s, "en_US.UTF-8")
    steps.quit_program(s)
