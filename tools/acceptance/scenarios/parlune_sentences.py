"""With the assistant started from Window > Parlune, typed sentences act on
the scene: one deletes the tracker just made by a click, and Edit > Undo
names the assistant's step "Parlune: Deleted tracker ..."; another saves
the scene under a new name, which the main window's title then shows."""

import os

import steps
from qmacc import Failure

CHAT = "Parlune - Chat Assistant"


def say(s, chat, sentence):
    """Types the sentence into the chat window's input line and sends it."""
    steps.type_into_chat(s, chat, sentence, select_all=True)
    s.key("Return")
    s.settle(1.0)


def run(s):
    steps.scene_with_clicked_tracker(s)

    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    say(s, chat, "delete the selected tracker")
    label = steps.undo_item_naming(s, "Parlune: Deleted tracker", seconds=30)
    s.screenshot("deleted-by-sentence")
    if "Parlune: Deleted tracker" not in label:
        raise Failure("Edit > Undo reads %r after the deleting sentence" % label)

    named = os.path.join(s.files, "said_name.qmf")
    chat = s.wait_window(CHAT, seconds=10)
    say(s, chat, "save the scene as `%s`" % named)
    steps.main_window(s, contains="said_name")
    s.screenshot("saved-by-sentence")
    if not os.path.exists(named):
        raise Failure("the sentence left no scene file at %s" % named)
    steps.quit_program(s)
