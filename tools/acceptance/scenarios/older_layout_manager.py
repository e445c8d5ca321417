"""On the older build, Window > Viewport Layout Manager with an empty user
folder starts from the layouts the view area is built from; "Save All"
writes them to the user's "layout14.ini"; a click on the canvas picks a
pane, "Split Vert." splits it, and after a second "Save All" the file's
current layout holds one pane more. OK shows it in the view area."""

import os

import steps
from qmacc import Failure, extents

TITLE = "Viewport Layout Manager"


def layouts(path):
    """{name: pane count} of a layout file."""
    out, name = {}, None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("    "):
                out[name] += 1
            elif line.strip():
                name = line.rstrip("\n").split(" ", 1)[1]
                out[name] = 0
    return out


def save_all(s):
    s.press_button("Save All")
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the Save All question")
    s.settle(0.2)
    s.click_element(s.find_named("push button", "Yes", root=alert))
    s.settle(0.5)


def run(s):
    steps.first_start(s)
    s.menu("Window", "Viewport Layout Manager")
    dialog = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == TITLE, seconds=30,
                    what="the layout manager")
    s.settle(0.5)
    s.screenshot("manager")
    path = os.path.join(s.user, "layout14.ini")
    save_all(s)
    steps.wait_until(s, lambda: os.path.exists(path), 30, "the user's layout file")
    before = layouts(path)
    if not before:
        raise Failure("the manager saved no layouts")
    # The canvas lies below the Delete Layout button (dialog units: the
    # button 53 x 14 at 105, 22; the canvas 204 x 150 at 7, 42).
    bx, by, bw, bh = extents(s.find_named("push button", "Delete Layout", root=dialog))
    sx, sy = bw / 53.0, bh / 14.0
    s.click(bx + (7 + 10 - 105) * sx, by + (42 + 10 - 22) * sy)
    s.settle(0.3)
    s.press_button("Split Vert.")
    s.settle(0.3)
    s.screenshot("manager-split")
    os.remove(path)
    save_all(s)
    steps.wait_until(s, lambda: os.path.exists(path), 30, "the user's layout file again")
    after = layouts(path)
    grown = [n for n in after if n in before and after[n] == before[n] + 1]
    if len(grown) != 1 or set(after) != set(before):
        raise Failure("the layouts went from %r to %r" % (before, after))
    s.click_element(s.find_named("push button", "OK", root=dialog))
    s.wait_no_window(TITLE)
    s.settle(1.0)
    s.screenshot("view-area")
    steps.quit_program(s)
