"""Talking to the assistant as a person does, from Window > Parlune with an
empty user folder: two sentences typed one after the other, with no click
between them, are both answered (the input line keeps the keyboard and
comes back empty); a reminder set a minute ahead is said when it is due
(the engine's six-second tick checks the timers), and its long text reads
down the chat window in rows within its width; a copy of the conversation
holds that answer whole."""

import os
import re

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT, text_extent
from scenarios.parlune_vocabulary import answers

# A reminder long enough to take several rows of the chat window.
CHORES = ("water the plants in the hall and the kitchen then feed the cat and the goldfish "
          "then take the letters to the post office before it closes and buy bread milk eggs "
          "and apples on the way back home")
ROW = 14        # pixels a row of the output list takes
FIRST_ROW = 16  # where its first row starts in the window


def send(s, chat, sentence):
    """Types the sentence where the keyboard is and sends it with Return."""
    steps.type_into_chat(s, chat, sentence)
    s.key("Return")


def text_rows(s, chat):
    """How many rows of the output list, from its top, hold text (the list
    is not full yet, so nothing has scrolled). One picture is read: on a
    busy machine a picture a row took long enough for a reminder due a
    minute on to come while the rows were counted."""
    x, y, width, height = s.client_geometry(chat)
    image = s.grab()
    count = 0
    for k in range((height - 2 * FIRST_ROW - 60) // ROW):
        top = y + FIRST_ROW + ROW * k
        if text_extent(s, (x + 16, top, x + width - 30, top + ROW), image) > 0:
            count = k + 1
    return count


def conversation(s, chat, name, holding):
    """The copied conversation (its answers by command number, and its
    text), once the copy holds `holding`."""
    path = os.path.join(s.files, name)
    send(s, chat, "copy conversation `%s`" % path)
    steps.wait_until(s, lambda: os.path.exists(path) and holding in open(path, errors="replace").read(), 30,
                     "the copied conversation holding %r" % holding)
    with open(path, errors="replace") as f:
        text = f.read()
    return answers(path), text


def run(s):
    steps.first_start(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)

    # A reminder a minute ahead: the timers are checked every six seconds,
    # against the minute. Nothing else is typed until it is said, so the
    # rows it adds are its own.
    send(s, chat, "remind me in 1 minute to " + CHORES)
    # The sentence takes two rows or more, its answer one.
    steps.wait_until(s, lambda: text_rows(s, chat) >= 3, 20, "the answer to the reminder")
    s.settle(1.0)
    before = text_rows(s, chat)
    steps.wait_until(s, lambda: text_rows(s, chat) > before, 100, "the reminder said when due")
    s.settle(1.0)
    added = text_rows(s, chat) - before
    s.screenshot("reminder-said")
    # One line of about 230 characters: two rows or more of the chat
    # window, where a line that does not wrap takes one.
    if added < 2:
        raise Failure("the reminder took %d row(s) of the chat window: it does not wrap (see %s)"
                      % (added, s.screenshot("not-wrapped")))
    said = "it is time to " + CHORES
    found, text = conversation(s, chat, "reminder.txt", said)
    if not re.search(r"(^|\n)(Parlune\[\d+\]: ?)?" + re.escape(said) + r"\n", text):
        raise Failure("the reminder is not one whole line of the copied conversation")
    if (found.get(1) or [""])[0] != "timer1":
        raise Failure("setting the reminder was answered %r" % found.get(1))

    # One sentence after the other where the keyboard is: were the input
    # line to lose it, or keep the sentence before, the next would go
    # nowhere or run on from it.
    send(s, chat, "list the timers")
    s.settle(1.5)
    send(s, chat, "what is 20 plus 22")
    s.settle(1.5)
    send(s, chat, "what is 3 plus 4")
    s.settle(1.5)
    found, _ = conversation(s, chat, "after.txt", "what is 3 plus 4")
    typed = {number: lines for number, lines in found.items() if number >= 3}
    if [typed.get(n) for n in (3, 4, 5)] != [["none"], ["42"], ["7"]]:
        raise Failure("the timers listed after the reminder and two sentences typed in a row were answered %r"
                      % typed)
    steps.quit_program(s)
