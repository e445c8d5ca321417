"""The undo/redo bar at the top of the main window: Save, Undo and Redo show
pictures, not their captions. Undo's arrow is Redo's mirrored, which no pair
of words is, and Save's picture is another."""

import steps
from qmacc import Failure, extents


def bar_button(s, main, name):
    """The bar's push button of that name (its caption stays its name)."""
    return s.find(lambda a: a.getRoleName() == "push button" and a.name == name and extents(a)[1] < 80, main, 20,
                  "the %s button of the undo/redo bar" % name)


def picture(image, box):
    """The pixels of the box that differ from its corner (the flat bar under
    the picture), cropped to what they cover: a tuple of rows of booleans."""
    x, y, w, h = box
    ground = image.pixel(x + 1, y + 1)
    inked = [[image.pixel(x + i, y + j) != ground for i in range(w)] for j in range(h)]
    rows = [j for j in range(h) if any(inked[j])]
    cols = [i for i in range(w) if any(inked[j][i] for j in range(h))]
    if not rows:
        return ()
    return tuple(tuple(inked[j][cols[0]:cols[-1] + 1]) for j in range(rows[0], rows[-1] + 1))


def run(s):
    steps.first_start(s)
    main = steps.main_element(s)
    s.settle(1.0)
    boxes = {name: extents(bar_button(s, main, name)) for name in ("Save", "Undo", "Redo")}
    s.move(5, 995)  # no button under the pointer, so none shows its hover look
    s.settle(0.5)
    s.screenshot("undo-bar")
    image = s.grab()
    shown = {name: picture(image, box) for name, box in boxes.items()}
    for name, pic in shown.items():
        inked = sum(sum(row) for row in pic)
        if inked < 20:
            raise Failure("the %s button shows almost nothing (%d pixels)" % (name, inked))
    mirrored = tuple(tuple(reversed(row)) for row in shown["Undo"])
    if mirrored != shown["Redo"]:
        raise Failure("Undo and Redo do not show mirrored arrows: they show captions or other pictures")
    if shown["Save"] in (shown["Undo"], shown["Redo"]):
        raise Failure("Save shows the same picture as Undo or Redo")
