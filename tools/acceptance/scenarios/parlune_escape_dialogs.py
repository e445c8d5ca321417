"""Escape in the assistant's chat window and the main program's dialogs
opened while the chat window holds the keyboard. Started on its own, the
assistant keeps its window and runs on after Escape; started from Window >
Parlune (linked), Escape leaves the window up (not minimised). With the
chat holding the keyboard, File > New's file chooser, File > Open's save
question and Help > About each come up with the keyboard, above the chat
window, so what is typed goes into them."""

import os
import time

import steps
from qmacc import Failure, run_tool, showing
from scenarios.parlune_chat import CHAT, start_assistant
from scenarios.parlune_talk import conversation
import shots


def minimised(s, window):
    state = run_tool(["xprop", "-id", str(window), "_NET_WM_STATE"], env=s.env).stdout
    return "_NET_WM_STATE_HIDDEN" in state


def escape_in_chat(s, chat, name):
    """Escape pressed in the chat's input line: the window stays up and
    the assistant still answers."""
    steps.focus_chat_input(s, chat)
    s.key("Escape")
    s.settle(2.0)
    if not s.windows(CHAT) or minimised(s, chat):
        raise Failure("Escape in the chat window (%s) closed or minimised it (see %s)"
                      % (name, s.screenshot("escape-" + name)))
    # The assistant runs: it copies its conversation when asked.
    conversation(s, chat, "after-escape-%s.txt" % name, "You [Command")


def keyboard_goes_to(s, title, chat, seconds=20):
    """Waits, without activating anything, until the window titled `title`
    holds the keyboard focus; fails when the chat keeps it."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.check_alive()
        if steps.focus_name(s) == title:
            return
        time.sleep(0.2)
    raise Failure("%r came up without the keyboard (%r holds it) (see %s)"
                  % (title, steps.focus_name(s), s.screenshot("focus-" + title.replace(" ", "-"))))


def above(s, window, other):
    """Whether `window` stands above `other` in the window manager's
    stacking order."""
    order = run_tool(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], env=s.env).stdout
    ids = [int(w, 16) for w in order.split("#", 1)[-1].replace(",", " ").split()]
    frames = {}
    for w in (window, other):
        frames[w] = next((i for i, c in enumerate(ids) if c == w), -1)
    return frames[window] > frames[other]


def gone(element):
    """Whether the element no longer shows (or no longer exists)."""
    try:
        return not showing(element)
    except Exception:
        return True


def dialog_takes_keyboard(s, chat, title):
    """The window titled `title`, just opened from the menu while the chat
    held the keyboard: it holds the keyboard and stands above the chat."""
    keyboard_goes_to(s, title, chat)
    window = s.wait_window(title)
    if not above(s, window, chat):
        raise Failure("%r came up under the chat window (see %s)" % (title, s.screenshot("under-chat")))
    return window


def escape_in_alert(s, chat, path, what, seconds):
    """The alert `what` opened from the menu `path` while the chat held the
    keyboard: it takes the keyboard above the chat, and the Escape typed
    into it closes it without minimising the chat window."""
    steps.chat_holds_keyboard(s, chat)
    s.menu(*path)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=seconds, what=what)
    dialog_takes_keyboard(s, chat, alert.name)
    s.key("Escape")
    steps.wait_until(s, lambda: gone(alert), 20, what + " to take Escape")
    if minimised(s, chat):
        raise Failure("the Escape typed into %s minimised the chat window" % what)


def run(s):
    main_path = s.program

    # On its own: one Escape used to end it.
    _, chat = start_assistant(s)
    escape_in_chat(s, chat, "alone")
    if not s.running():
        raise Failure("the assistant ended after Escape")
    steps.type_into_chat(s, chat, "exit", select_all=True)
    s.key("Return")
    if s.wait_exit(30) != 0:
        raise Failure("the assistant ended with an error after exit")

    s.program, s.app = main_path, None
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(1.0)
    steps.type_into_chat(s, chat, "what time is it")
    s.key("Return")
    escape_in_chat(s, chat, "linked")

    # File > New from the menu while the chat has the keyboard: its
    # questions and then its file chooser each hold the keyboard, and the
    # path typed goes into the chooser.
    steps.chat_holds_keyboard(s, chat)
    s.menu("File", "New")
    for _ in range(4):
        hit = s.find(lambda a: a.getRoleName() in ("alert", "file chooser"), seconds=30,
                     what="a question or the file chooser")
        title = hit.name
        dialog_takes_keyboard(s, chat, title)
        if hit.getRoleName() == "file chooser":
            break
        s.press_button("No")
        steps.wait_until(s, lambda: gone(hit), 20, "%r to close" % title)
    s.key("ctrl+l")
    s.settle(0.3)
    s.type_text(first)
    steps.wait_until(s, lambda: steps.chooser_text(hit) == first, 20, "the typed path in the file chooser")
    steps.press_to_close(s, hit, "Open")
    s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(first) and "Settings" in a.name,
           seconds=30, what="the shot settings")
    s.settle(0.3)
    s.press_button("OK")
    steps.main_window(s, contains=os.path.basename(first))

    # File > Open on the new scene: its save question takes the Escape
    # typed, which leaves the chat window as it was.
    escape_in_alert(s, chat, ("File", "Open"), "the save question", seconds=30)
    # Help > About the same.
    escape_in_alert(s, chat, ("Help", "About"), "the About window", seconds=20)
    steps.quit_program(s, save="No")
