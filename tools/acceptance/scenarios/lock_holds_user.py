"""A client's LOCK holds against the user, and the close still ends it. With
the assistant linked and a plain client of the listener holding the lock:
a screen reader is answered at once (60 reads of the main window two
levels down within 20 s, where each call waited for the lock loop's next
turn before), and a click on another room's tab is refused: ROOM names the
room the lock began in, the status line says another program holds the
program, and after UNLOCK the click has still not run; the same click then
switches the room. A client that opens a
change (LOCK BEGIN) and sends nothing more leaves the program drawing and
hearing the window manager: its close ends the program, status 0."""

import time

import listenerclient as observer
import steps
from qmacc import Failure, deadline_loop, extents
from scenarios.parlune_chat import CHAT
from scenarios.parlune_launch import staged_copy
from scenarios.wm_close_in_dialogs import wm_close

READS = 60
HELD_WORD = "Another program is working in Quillmere"
READ_SECONDS = 20


def read_tree(element, depth):
    """A reader's read of an element and its children `depth` levels
    down: each one's name, role and place; the place is never cached, a
    call to the program each."""
    parts = [(element.name, element.getRoleName(), extents(element))]
    if depth > 0:
        for k in range(min(element.childCount, 12)):
            child = element.getChildAtIndex(k)
            if child is not None:
                parts.extend(read_tree(child, depth - 1))
    return parts


def read_main(main):
    return read_tree(main, 2)


def reads_within(s, main, seconds):
    """How many whole reads of the main window come back within `seconds`."""
    count, end = 0, time.monotonic() + seconds
    while time.monotonic() < end and count < READS:
        read_main(main)
        count += 1
    return count


def other_room(s):
    row, tabs, current = steps.room_bar(s)
    if len(tabs) < 2 or current < 0:
        raise Failure("the room bar shows no second room (see %s)" % s.screenshot("room-bar"))
    return row, tabs[(current + 1) % len(tabs)]


def lock_holds(s, watcher):
    before = watcher.ask("ROOM")
    main = s.find(steps.is_main_frame, s.application(), 20, "the main window")
    if watcher.ask("LOCK ISLOCKEDBYME") != "1":
        raise Failure("the client did not get the lock")
    started = time.monotonic()
    got = reads_within(s, main, READ_SECONDS)
    print("lock_holds_user: %d reads of %d elements in %.1fs under the lock"
          % (got, len(read_main(main)), time.monotonic() - started), flush=True)
    if got < READS:
        raise Failure("under the lock only %d of %d reads of the main window came back within %ds"
                      % (got, READS, READ_SECONDS))
    row, x = other_room(s)
    s.click(x, row)
    s.settle(1.5)
    if watcher.ask("ROOM") != before:
        raise Failure("the click on a room's tab ran under the client's lock (see %s)" % s.screenshot("room-under-lock"))
    s.find(lambda a: a.getRoleName() == "label" and a.name.startswith(HELD_WORD), main, 10,
           "the status line saying who holds the program")
    if watcher.ask("UNLOCK ISLOCKEDBYME") != "0":
        raise Failure("UNLOCK did not end the lock")
    s.settle(1.5)
    if watcher.ask("ROOM") != before:
        raise Failure("the click refused under the lock ran at UNLOCK (see %s)" % s.screenshot("room-at-unlock"))
    s.click(x, row)
    for _ in deadline_loop(10, "a click after UNLOCK to switch the room"):
        s.check_alive()
        if watcher.ask("ROOM") != before:
            break
        time.sleep(0.2)


def close_under_open_change(s, watcher):
    if watcher.ask("LOCK BEGIN") != "":
        raise Failure("the client's change did not open")
    s.settle(1.0)
    wm_close(s, steps.main_window(s))
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("the program ended with status %d after the close under a client's open change" % code)


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.first_start(s)
    _, pid, watcher = observer.linked_assistant(s, app, CHAT)
    try:
        lock_holds(s, watcher)
        close_under_open_change(s, watcher)
        watcher.close()
    finally:
        observer.end(pid)
