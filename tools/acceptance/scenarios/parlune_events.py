"""An event rule taught in the chat answers what the user does in the main
program: with the assistant started from Window > Parlune (empty user
folder) and linked, "when a window opens, show the event's window name" is
taught; Edit > Edit Preferences then opens the Preferences dialog, and
File > Open the first start's update question (an alert) and the file
chooser; the chat shows the name of each without a sentence typed."""

import os

import steps
from qmacc import Failure, texts_in
from scenarios.parlune_chat import CHAT
from scenarios.parlune_rules_kept import answers
from scenarios.parlune_vocabulary import say

TITLE = "Preferences"
UPDATE_QUESTION = "Quillmere Auto-update"
CHOOSER = "Select Scene or Image File"


def run(s):
    steps.first_start(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(3.0)  # linked: its snooping link is taken
    rule = "when a window opens, show the event's window name"
    say(s, chat, rule)
    s.menu("Edit", "Edit Preferences")
    s.find(lambda a: a.getRoleName() == "frame" and a.name == TITLE, seconds=30, what="the Preferences dialog")
    s.settle(0.5)
    s.press_button("Cancel")
    s.wait_no_window(TITLE)
    # File > Open at a first start asks the update question (an alert),
    # then shows the file chooser: windows of the platform, which the chat
    # hears open as well.
    s.menu("File", "Open")
    s.find(lambda a: a.getRoleName() == "alert" and UPDATE_QUESTION in " ".join(texts_in(a)), seconds=30,
           what="the update question")
    s.press_button("No")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the file chooser")
    s.settle(0.5)
    steps.press_to_close(s, chooser, "Cancel")
    opened = (TITLE, UPDATE_QUESTION, CHOOSER)
    copy = os.path.join(s.files, "conversation.txt")

    def shown():
        # The copy is asked for again until the event's line is in it: the
        # note reaches the assistant on a link of its own.
        say(s, chat, "copy conversation `%s`" % copy)
        if not os.path.exists(copy):
            return False
        said = {line for lines in answers(copy).values() for line in lines}
        return all("`%s`" % name in said for name in opened)

    try:
        steps.wait_until(s, shown, 30, "the event rule's answer to the opened dialog")
    except Failure:
        s.screenshot("no-event-answer")
        raise Failure("the chat did not show the names of %s (see %s)" % (opened, copy))
    s.screenshot("event-answered")
    steps.quit_program(s)
