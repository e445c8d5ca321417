"""The command connection's QUIT, sent while a modal dialog runs (Edit >
Edit Preferences, Edit Scene Settings, Edit Keyboard Map), ends the dialog
and then the program, also when QUIT comes twice; the client learns the
connection from the assistant that Window > Parlune starts."""

import listenerclient as observer
import steps
from qmacc import Failure
from scenarios.parlune_launch import staged_copy
from scenarios.quit_in_dialogs import DIALOGS, open_dialog, start


def run(s):
    app, program = staged_copy(s)
    s.program = program
    for path, title in DIALOGS:
        start(s)
        s.menu("Window", "Parlune")
        found = []
        steps.wait_until(s, lambda: found.append(observer.own_assistant(app)) or found[-1], 30, "the assistant")
        pid, args = found[-1]
        try:
            watcher = observer.Observer(*observer.port_and_pin(args))
            open_dialog(s, path, title)
            # Twice in the last: the second comes while the first waits for
            # the dialog to end, and the program still ends once, cleanly.
            watcher.send(b"QUIT\n" * (2 if title == DIALOGS[-1][1] else 1))
            code = s.wait_exit(30)
            if code != 0:
                raise Failure("the program ended with status %d after QUIT in %s" % (code, title))
            watcher.close()
        finally:
            observer.end(pid)
