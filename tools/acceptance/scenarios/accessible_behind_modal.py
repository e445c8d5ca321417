"""A screen reader's edit over the accessibility bus reaches nothing behind
a modal window: with the search's no-match alert over Preferences, the text
a reader sets in Preferences' search field (a GTK field) is not taken, nor
is text it inserts; once the alert is answered, the same edits change the
field."""

from qmacc import Failure, deadline_loop, extents, find_all, showing
from scenarios.quit_in_dialogs import search_alert, start

SET = "set over the bus"
INSERTED = "inserted "


def preferences(s):
    return s.find(lambda a: a.getRoleName() == "frame" and a.name == "Preferences", seconds=30,
                  what="the Preferences dialog")


def search_field(frame):
    """The search field: the text highest up, leftmost."""
    return min((a for a in find_all(frame, lambda a: a.getRoleName() == "text")),
               key=lambda a: (extents(a)[1], extents(a)[0]))


def field_text(field):
    t = field.queryText()
    return t.getText(0, t.characterCount)


def edit(s, field):
    """The field's text set, then text inserted before it, over the bus."""
    editable = field.queryEditableText()
    editable.setTextContents(SET)
    editable.insertText(0, INSERTED, len(INSERTED))
    s.sync()
    s.settle(1.0)


def run(s):
    start(s)
    search_alert(s)
    field = search_field(preferences(s))
    before = field_text(field)
    edit(s, field)
    if field_text(field) != before:
        raise Failure("the search field behind the alert took a reader's edit: %r, was %r" % (field_text(field), before))
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="the search's answer")
    s.click_element(s.find_named("push button", "OK", root=alert))
    for _ in deadline_loop(20, "the alert to close"):
        s.check_alive()
        if not showing(alert):
            break
    s.settle(0.5)
    edit(s, field)
    if field_text(field) != INSERTED + SET:
        raise Failure("the search field shows %r after a reader's edits with no modal window up" % field_text(field))
    s.click_element(s.find_named("push button", "Cancel", root=preferences(s)))
    s.wait_no_window("Preferences")
    s.menu("Quillmere", "Quit Quillmere")
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("the program ended with status %d" % code)
