"""First start, each question answered by Return: the main window comes up,
and Quit ends the program cleanly."""

import steps


def run(s):
    s.start()
    steps.answer_terms(s, "return")
    steps.answer_language(s, "return")
    steps.main_window(s)
    s.screenshot("main-window")
    steps.quit_program(s)
