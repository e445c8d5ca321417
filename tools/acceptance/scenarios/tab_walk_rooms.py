"""Tab reaches every control a user works, in every room: after File > New,
each room entered from its tab of the room bar is walked with Tab until the
walk comes round to where it began. Every shown, enabled button, check box,
radio group (one stop, at its chosen radio button), drop-down, spinner,
field and list of the main window (read
from the accessibility tree, which the window tree makes) is focused on the
way (itself, or the control that holds it), each focused control lies on
the screen and reads as what it is (a text field as its entry, never as the
panel that wraps it). The auto-save question, which comes on its own a minute
after the scene's first change and takes the keyboard, is answered No and
the room it came in walked again."""

import os

import pyatspi

import shots
import steps
from qmacc import Failure, deadline_loop, extents, showing, texts_in

WORKED = {"push button", "toggle button", "check box", "radio button", "combo box", "spin button",
          "text", "entry", "list", "slider"}
MOST_STOPS = 200  # more Tabs than any room has controls


def walk_tree(root, depth=0):
    if root is None or depth > 40:
        return
    try:
        n = root.childCount
    except Exception:
        return
    for i in range(n):
        try:
            child = root.getChildAtIndex(i)
        except Exception:
            continue
        if child is None or not showing(child):
            continue
        yield child
        # A drop-down's entry and a spinner's field belong to it.
        if child.getRoleName() not in WORKED:
            yield from walk_tree(child, depth + 1)


def key_of(a):
    """The element's place in the tree (its role, name and the child
    indices down to it): a control keeps it when the panels scroll."""
    path = []
    at = a
    for _ in range(60):
        if at is None:
            break
        try:
            path.append(at.getIndexInParent())
            at = at.parent
        except Exception:
            break
    return (a.getRoleName(), a.name, tuple(reversed(path)))


def worked_in(root, include_root=False):
    """The worked controls at and below `root`, by their key."""
    out = {}
    candidates = ([root] if include_root else []) + list(walk_tree(root))
    for a in candidates:
        state = a.getState()
        if a.getRoleName() in WORKED and state.contains(pyatspi.STATE_ENABLED) and \
                state.contains(pyatspi.STATE_SENSITIVE):
            out[key_of(a)] = a
    return out


def focused_in(frame):
    for a in walk_tree(frame):
        if a.getState().contains(pyatspi.STATE_FOCUSED):
            return a
    return None


def autosave_question_up(s):
    """Whether the auto-save question stands among the program's windows:
    it comes on its own a minute after the scene's first change, and takes
    the keyboard from the main window while it is up."""
    app = s.application()
    for j in range(app.childCount):
        a = app.getChildAtIndex(j)
        if a is not None and a.getRoleName() == "alert" and showing(a) and "auto-save" in " ".join(texts_in(a)):
            return True
    return False


class QuestionCame(Exception):
    pass


def walk_room(s, frame, name):
    """Tab round the room shown until the walk comes back to its first
    stop; fails on a control Tab never reaches or focuses off the screen.
    Raises QuestionCame when the auto-save question took the keyboard."""
    width, height = s.size
    want = worked_in(frame)
    reached = set()
    start = None
    for _ in range(MOST_STOPS):
        s.key("Tab")
        s.sync()
        now = None
        try:
            for _ in deadline_loop(10, "Tab to focus a control in the room of %s after %d stops" %
                                   (name, len(reached))):
                now = focused_in(frame)
                if now is not None:
                    break
                if autosave_question_up(s):
                    raise QuestionCame()
        except Failure as e:
            raise Failure("%s (keyboard in %r; see %s)" % (e, steps.focus_name(s), s.screenshot("lost-" + name)))
        x0, y0, w, h = extents(now)
        if x0 < 0 or y0 < 0 or x0 + w > width or y0 + h > height:
            raise Failure("in the room of %s Tab focuses %s %r at (%d, %d, %d, %d), off the screen (see %s)" %
                          (name, now.getRoleName(), now.name, x0, y0, w, h, s.screenshot("off-" + name)))
        if now.getRoleName() == "panel" and any(a.getRoleName() == "text" for a in walk_tree(now)):
            raise Failure("in the room of %s Tab focuses the panel %r around a text field, not the field (see %s)" %
                          (name, now.name, s.screenshot("panel-" + name)))
        k = key_of(now)
        if k == start:
            break
        if start is None:
            start = k
        reached.add(k)
        reached.update(worked_in(now))
    # A radio group is one Tab stop, at its chosen radio button; the arrows
    # reach the others. A radio button beside a reached one (the same
    # parent) counts as reached.
    radio_parents = {k[2][:-1] for k in reached if k[0] == "radio button"}
    missing = [k for k in want if k not in reached and not (k[0] == "radio button" and k[2][:-1] in radio_parents)]
    if missing:
        raise Failure("in the room of %s Tab never reaches %r (see %s)" %
                      (name, [(k[0], k[1], extents(want[k])) for k in missing], s.screenshot("room-" + name)))


def run(s):
    steps.first_start(s)
    steps.new_scene_with_shot(s, shots.make_sequence(os.path.join(s.files, "seq")))
    s.settle(2)
    frame = steps.main_element(s)
    row, tabs, _ = steps.room_bar(s)
    for i, x in enumerate(tabs):
        name = "tab %d" % (i + 1)
        # The auto-save question may come once, at any Tab: answered, the
        # room is walked again from its start.
        for attempt in range(2):
            s.click(x, row)
            s.settle(2)
            try:
                walk_room(s, frame, name)
                break
            except QuestionCame:
                if attempt or not s.answer_autosave(5):
                    raise Failure("the auto-save question came again in the room of %s" % name)
    steps.quit_program(s, save="No")
