"""The support bar's Parlune button starts a stand-in assistant that asks
the running program through the listener: the platform, the action names,
menu items by label, tracker indexes out of range, a preference id past the
map and numbers no word takes whole, menu ids no menu has, rates the player
cannot play, each refusal in one shape, the main window's title,
window handles that name no window, rooms and view layouts, script objects'
attributes and methods, a script menu id past the catalogue, and a menu
item added and removed. Each line's answer is checked and
the program lives on to quit the usual way."""

import json
import os

import steps
from qmacc import Failure
from scenarios.parlune_launch import staged_copy

# Request lines and the answers they must get (None: checked apart).
EXCHANGES = [
    ("QLPLATFORM DISCARDCHANGES", '"LINUX64" BADCMD \r\n'),
    ('"Solve/Go!" FINDACTIONID1 RETRIEVE1 "Any/Go!" FINDACTIONID1 RETRIEVE1 1109 NTHACTIONNAME1 40063 FINDACTIONBYID1',
     '1160 1160 "" "Exit" \r\n'),
    ('"File" FINDTOPMENU1 "Open" MENUIDBYNAME2 RETRIEVE1 TOPMENU "exit" MENUIDBYNAMEREC2 RETRIEVE1 '
     '"File" FINDTOPMENU1 "open" MENUPOSBYNAME2 RETRIEVE1', "40002 40063 -1 \r\n"),
    ("-2 NTHTRACKER1 2147483647 NTHTRACKER1 -1 SETACTIVEOBJ1 DEPTH", "BADARG BADARG BADARG 0 \r\n"),
    ("MAINWINDOW WINDOWNAME1", None),
    ('"00000000deadbeef" CONVERT2WND1 ISNULLWINDOW1 16 PANELWINDOW1 ISNULLWINDOW1', "1 1 \r\n"),
    ('"No such room" SETROOM1 "No such layout" SETROOMWITHVIEW1 "No such layout" SETVIEW1 '
     '-1 SETROOMBYPAN1 16 SETROOMBYPAN1 DEPTH', "BADARG BADARG BADARG BADARG BADARG 0 \r\n"),
    ('"Quad" SETVIEW1 VIEW "Camera" SETROOMWITHVIEW1 VIEW "No such layout" SETVIEW1 VIEW',
     '"Quad" "Camera" BADARG "Camera" \r\n'),
    # Script objects: a value's method with an argument, a camera's name, a
    # row past its table, refused kinds and counts.
    ('5 7 "PNT" 1 "-" 1 2 "PNT" CALLTMSvararg1',
     '"PNT" -4.000000000000000e+00 -5.000000000000000e+00 \r\n'),
    ('"nm" 0 "OBJ" GETTMSATTRvar', None),
    ('"nm" 99 "TRK" GETTMSATTRvar -1 "OBJ" DELETETMS2 "BOGUS" CREATENEWTMSvar '
     '2147483647 "-" 1 2 "PNT" CALLTMSvararg1 DEPTH', '"NULL" -1 1 BADARG BADARG 0 \r\n'),
    # A script menu id past the catalogue, a script file that is not there.
    ('55999 CLICKMENUID1 "/no/such/tool.tms" RUNSCRIPTFILE DEPTH', "BADARG BADARG 0 \r\n"),
    # An item added to the File menu is found, then removed.
    ('"File" FINDTOPMENU1 -1 "Listener item" 41999 NEWMENUITEM4 TOPMENU "listener item" MENUIDBYNAMEREC2 RETRIEVE1 '
     '"File" FINDTOPMENU1 41999 0 DELETEMENU3 TOPMENU "listener item" MENUIDBYNAMEREC2 RETRIEVE1', "41999 0 \r\n"),
    # A preference id past the map, and numbers no word takes whole: each
    # word refused in one BADARG, the words after them answered.
    ("999 GETP1 2147483648 SETFRAME1 0x10 SETFRAME1 1.5e999 SETPBRATE1 DEPTH",
     "BADARG BADARG BADARG BADARG 0 \r\n"),
    # Menu ids inside the range that no menu, action or control has: refused,
    # never sent to a window that would halt on them.
    ("0 CLICKMENUID1 1 CLICKMENUID1 48 PCLICKMENUID1 MAINWINDOW 49 CLICKMENUID2 MAINWINDOW 0 PCLICKMENUID2 DEPTH",
     "BADARG BADARG BADARG BADARG BADARG 0 \r\n"),
    # Rates the player cannot play (it would spin at 0) leave the rate as it
    # was; any other is kept, past the play menu's speeds too.
    ("0.5 SETPBRATE1 0.0 SETPBRATE1 -0.0 SETPBRATE1 PBRATE 2.5 SETPBRATE1 PBRATE 1.0 SETPBRATE1",
     "BADARG BADARG 5.000000000000000e-01 2.500000000000000e+00 \r\n"),
    # A window word refused answers one BADARG, as every word does.
    ("_x CLICKBUTTON1 MAINWINDOW _x SETWINDOWNAME2 DEPTH", "BADARG BADARG 0 \r\n"),
    # One shape, whatever refused the word: a value no word takes, an
    # aspect no shot holds.
    ('_x SETFRAME1 "" -1.0 NEWSHOT2 _x DEPTH RETRIEVE1 DEPTH', "BADARG BADARG 1 BADARG 0 \r\n"),
    ("ROOM", None),
    ("DEPTH", "0 \r\n"),
]

FAKE = """#!/usr/bin/python3
import json, os, socket, sys
out = %r
lines = %r
sys.stderr = open(out + ".err", "w")
args = sys.argv[1:]
port = int(args[args.index("-port") + 1])
pin = os.environ["QUILLMERE_PIN"]
s = socket.create_connection(("127.0.0.1", port), timeout=10)
s.sendall((pin + "\\n").encode())
replies = []
pending = b""
for line in lines:
    s.sendall((line + "\\n").encode())
    while b"\\r\\n" not in pending:
        part = s.recv(4096)
        if not part:
            break
        pending += part
    end = pending.find(b"\\r\\n") + 2
    replies.append(pending[:end].decode("utf-8", "replace"))
    pending = pending[end:]
with open(out + ".tmp", "w") as f:
    json.dump(replies, f)
os.rename(out + ".tmp", out)
"""


def run(s):
    app, program = staged_copy(s, assistant=False)
    reply_path = os.path.join(s.files, "listener-replies.json")
    fake_dir = os.path.join(app, "Parlune.app", "Contents", "MacOS")
    os.makedirs(fake_dir)
    fake = os.path.join(fake_dir, "parlune")
    with open(fake, "w") as f:
        f.write(FAKE % (reply_path, [line for line, _ in EXCHANGES]))
    os.chmod(fake, 0o755)
    s.program = program
    steps.first_start(s)
    steps.press_support_bar_parlune(s)
    s.settle(1.0)
    try:
        steps.wait_until(s, lambda: os.path.exists(reply_path), 30, "the assistant's replies")
    except Failure:
        err = ""
        if os.path.exists(reply_path + ".err"):
            with open(reply_path + ".err") as f:
                err = f.read()
        raise Failure("no replies from the listener: %s" % err)
    with open(reply_path) as f:
        replies = json.load(f)
    if len(replies) != len(EXCHANGES):
        raise Failure("%d replies for %d lines: %r" % (len(replies), len(EXCHANGES), replies))
    for (line, want), got in zip(EXCHANGES, replies):
        if want is not None and got != want:
            raise Failure("%r answered %r, not %r" % (line, got, want))
    camera = replies[[line for line, _ in EXCHANGES].index('"nm" 0 "OBJ" GETTMSATTRvar')]
    if not camera.startswith('"STR" "') or camera == '"STR" "" \r\n':
        raise Failure("the camera's name came back as %r" % camera)
    title = replies[4]
    if not title.startswith('"') or "Quillmere" not in title:
        raise Failure("the main window's title came back as %r" % title)
    if not replies[-2].startswith('"'):
        raise Failure("ROOM answered %r" % replies[-2])
    s.screenshot("listener-answered")
    steps.quit_program(s)
