"""Window > Parlune with an empty user folder starts the staged assistant:
its chat window shows, a line typed into its input line and sent with
Return appears in its output list; a typed sentence turns word engagement
on, and a line typed ending in the activation word is sent by itself after
the delay and answered; its close box, with no main program connected to
it, ends it."""

import os

import steps
from qmacc import Failure

CHAT = "Parlune - Chat Assistant"


def start_assistant(s):
    """The staged assistant started on its own as the session's program:
    its path and its chat window."""
    assistant = os.path.join(steps.staged_folder(s), "Parlune.app", "Contents", "MacOS", "parlune")
    s.program = assistant
    s.start()
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(1.0)
    return assistant, chat


def text_extent(s, box, image=None):
    """How far right the light text of the screen box (x0, y0, x1, y1)
    reaches from its left edge: 0 when the box holds no text. Read from
    `image` when given, else from the screen now."""
    image = image or s.grab()
    x0, y0, x1, y1 = box
    right = 0
    for y in range(y0, y1):
        for x in range(x1 - 1, x0 + right, -1):
            r, g, b = image.pixel(x, y)
            if r + g + b > 3 * 120:
                right = x - x0
                break
    return right


def text_bottom(s, box):
    """How far down the light text of the screen box reaches from its top
    edge: 0 when the box holds no text."""
    image = s.grab()
    x0, y0, x1, y1 = box
    for y in range(y1 - 1, y0, -1):
        for x in range(x0, x1):
            r, g, b = image.pixel(x, y)
            if r + g + b > 3 * 120:
                return y - y0
    return 0


def run(s):
    steps.first_start(s)
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(1.0)
    x, y, width, height = s.client_geometry(chat)
    s.screenshot("chat-window")
    # The output list fills the top of the window (its first line at the
    # top), the input line sits below it on the left.
    first_line = (x + 16, y + 16, x + width - 20, y + 32)
    if text_extent(s, first_line) != 0:
        raise Failure("the new chat window's output list is not empty")
    steps.type_into_chat(s, chat, "hello there, assistant")
    s.settle(0.3)
    s.screenshot("chat-typed")
    s.key("Return")
    # "You [Command 1]: " alone reaches about 110 pixels; with the typed
    # words the line reaches past 200.
    try:
        steps.wait_until(s, lambda: text_extent(s, first_line) > 200, 20, "the typed line in the chat window")
    except Failure:
        s.screenshot("chat-no-line")
        raise
    s.screenshot("chat-line-shown")
    # The upper part of the output list, clear of its border; a line of it
    # is 14 pixels.
    output = (x + 16, y + 16, x + width - 30, y + 250)
    # The engine's answer to the line comes below it; measured before it
    # shows, the next wait would take it for the next line's answer.
    steps.wait_until(s, lambda: text_bottom(s, output) >= 20, 20, "the answer to the typed line")
    s.settle(0.5)
    answered = text_bottom(s, output)
    # The sent line stays in the input line: typing replaces all of it.
    steps.type_into_chat(s, chat, "set activation word please", select_all=True)
    s.key("Return")
    steps.wait_until(s, lambda: text_bottom(s, output) >= answered + 20, 20,
                     "the answer to setting the activation word")
    s.settle(0.5)
    engaged = text_bottom(s, output)
    # No Return: the line rests for the delay (two seconds), then goes
    # without its activation word, and the engine's answer follows it.
    steps.type_into_chat(s, chat, "open the scene please", select_all=True)
    try:
        steps.wait_until(s, lambda: text_bottom(s, output) >= engaged + 20, 20,
                         "the line sent by its activation word and answered")
    except Failure:
        s.screenshot("chat-word-not-sent")
        raise
    s.settle(0.5)
    s.screenshot("chat-word-sent")
    # The close box: the window manager's close of the active window.
    steps.focus_chat_input(s, chat)
    s.key("alt+F4")
    s.wait_no_window(CHAT, seconds=30)
    steps.quit_program(s)
