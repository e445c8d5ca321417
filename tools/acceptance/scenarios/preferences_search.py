"""Edit > Edit Preferences: the search field and the folder presets' field
show their borders on the dialog's background; text typed in the search
field and Search bring the matching preference to the top of the list, and
Search again, with no other match, keeps it there. The folder presets' tag list shows "(Add filename tag)"
clear of its arrow."""

from qmacc import Failure, deadline_loop, extents, find_all, shown_entry
import steps

TITLE = "Preferences"
WANTED = "vertex cache"  # in one preference's name: "Vertex Cache Axis Mode"
TAG_CHOICE = "(Add filename tag)"


def ink(p, q):
    return sum(abs(a - b) for a, b in zip(p, q)) > 60


def list_top_label(s, frame, field):
    """The name of the list's first row: the topmost label below the search
    field in the dialog's left half."""
    fx, fy, fw, fh = extents(frame)
    _, sy, _, sh = extents(field)
    labels = [a for a in find_all(frame, lambda a: a.getRoleName() == "label" and (a.name or "").strip())
              if extents(a)[1] > sy + sh and extents(a)[0] < fx + fw // 2]
    return min(labels, key=lambda a: extents(a)[1]).name if labels else ""


def run(s):
    steps.first_start(s)
    s.menu("Edit", "Edit Preferences")
    frame = s.find(lambda a: a.getRoleName() == "frame" and a.name == TITLE, seconds=30,
                   what="the Preferences dialog")
    s.settle(0.5)
    fields = find_all(frame, lambda a: a.getRoleName() == "text")
    if not fields:
        raise Failure("the dialog shows no text field")
    field = min(fields, key=lambda a: (extents(a)[1], extents(a)[0]))
    screen = s.grab()
    path = s.screenshot("preferences")
    # The search field (top left) and the folder field (the lowest, in the
    # folder presets), each by its left edge against the dialog's
    # background just outside: empty, they show only by their borders.
    fx0, _, fw0, _ = extents(frame)
    right = [a for a in fields if extents(a)[0] > fx0 + fw0 // 2]
    if not right:
        raise Failure("the dialog's right half shows no text field (see %s)" % path)
    folder = max(right, key=lambda a: extents(a)[1])
    for name, f in (("search", field), ("folder", folder)):
        fx, fy, fw, fh = extents(f)
        if not any(ink(screen.pixel(fx, yy), screen.pixel(fx - 3, yy)) for yy in range(fy + 2, fy + fh - 2)):
            raise Failure("the %s field shows no border (see %s)" % (name, path))
    x, y, w, h = extents(field)
    first = list_top_label(s, frame, field)
    s.click(x + w // 2, y + h // 2)
    s.type_text(WANTED)
    s.press_button("Search")
    for _ in deadline_loop(20, "the matching preference at the top of the list"):
        s.check_alive()
        top = list_top_label(s, frame, field)
        if WANTED in top.lower():
            break
    s.screenshot("searched")
    if first == top:
        raise Failure("the list's top row stayed %r" % first)
    s.press_button("Search")
    s.settle(0.5)
    again = list_top_label(s, frame, field)
    if again != top:
        raise Failure("Search again, with one match, moved the list from %r to %r" % (top, again))

    tags = [a for a in find_all(frame, lambda a: a.getRoleName() == "combo box") if shown_entry(a) == TAG_CHOICE]
    if not tags:
        raise Failure("no drop-down list shows %r" % TAG_CHOICE)
    tx, ty, tw, th = extents(tags[0])
    screen = s.grab()
    path = s.screenshot("tag-list")
    # The arrow takes a square at the box's right end; the text ends before
    # it, so the columns just left of that square hold no ink (the box's
    # background at a row is its colour before the text starts).
    arrow = tx + tw - th
    covered = [c for c in range(arrow - 4, arrow) for yy in range(ty + 3, ty + th - 3)
               if ink(screen.pixel(c, yy), screen.pixel(tx + 3, yy))]
    if covered:
        raise Failure("the tag list's text runs into its arrow (see %s)" % path)
    s.press_button("Cancel")
    s.wait_no_window(TITLE)
    steps.quit_program(s)
