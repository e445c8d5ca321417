"""A rules file as a tool of the Script menu, with an empty user folder and
no assistant running: choosing it starts the staged assistant, which
attaches and snoops; the file's sentences then run in it: its answer shows
in the chat window's output list, and its panel switch reaches the main
program (CURPANEL, asked by an observer without a handshake, answers it).
The observer's own placement words reach the assistant; the assistant's
main link and snooping link both go when it ends."""

import steps
from qmacc import Failure
from scenarios.parlune_launch import staged_copy
from scenarios.parlune_chat import CHAT, text_extent
import listenerclient as observer

RULES = "// Panel Four Rules\nswitch to panel 4.\nwhat is 2 plus 3.\n"


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.use_script_folder(s, {"panel_four.plu": RULES})
    steps.first_start(s)
    s.menu("Script", "Panel Four Rules")
    found = []
    steps.wait_until(s, lambda: found.append(observer.own_assistant(app)) or found[-1], 30, "the assistant")
    pid, args = found[-1]
    try:
        port, pin = observer.port_and_pin(args)
        chat = s.wait_window(CHAT, seconds=30)
        watcher = observer.Observer(port, pin)
        try:
            steps.wait_until(s, lambda: watcher.ask("CURPANEL") == "4", 30,
                             "the rules file's panel switch in the main program")
        except Failure:
            s.screenshot("panel-not-switched")
            raise

        # The output list's first line, wherever the window was placed: the
        # file's answer ("5"; the panel switch answers nothing).
        def answered():
            x, y, width, height = s.client_geometry(chat)
            return text_extent(s, (x + 16, y + 16, x + width - 20, y + 32)) > 0

        try:
            steps.wait_until(s, answered, 20, "the file's answer in the chat window")
        except Failure:
            s.screenshot("chat-no-answer")
            raise
        s.screenshot("rules-file-answered")
        watcher.close()
    finally:
        observer.end(pid)
    steps.quit_program(s)
