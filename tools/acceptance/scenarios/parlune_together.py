"""Both programs together under one private display: the staged program
and the staged assistant it starts, each found by its own path and ended
by its own pid, with observers that speak to the listener as a person's
script does (the PIN line, no handshake).

- An observer's "10 20 810 420 0 SETPARLUNEPOS" is where the next assistant
  opens: its chat window comes up at 10, 20, 800 x 400.
- A client holding the main program's lock that is killed (SIGKILL) gives
  the lock back: FRAME answers within a second.
- The observer's PCLICKMENUID1 reaches the assistant as a menu command's
  end: "snoop 37 " stands in the copy of its console ("copy console").
- Two active-object switches typed as one line are one undo step, which
  the observer reads: TOPUNDONAME answers "Parlune: 2 operations".
- The assistant killed (SIGKILL) while a rules file from the Script menu
  has it hold the lock gives the lock back: FRAME answers within a second;
  Window > Parlune then starts a new one.
- NUL bytes, a quote that never ends and 200 connections from another
  client leave both programs working: the assistant still drives the main
  program from a typed sentence.
- An observer's QUIT ends the program cleanly while the assistant is
  attached; the assistant, started with the main program's port as the
  main program starts it, ends with it: its chat window goes and its
  process ends."""

import os
import signal
import socket
import subprocess
import sys
import time

import listenerclient as observer
import steps
from qmacc import Failure, run_tool
from scenarios.parlune_chat import CHAT, text_extent
from scenarios.parlune_launch import staged_copy


CONSOLE = "Console Window"
# A menu command of the main window that changes nothing here: "no
# floating panels" with none floating.
QUIET_COMMAND = 40329
# A rules file that keeps the assistant holding the lock for a while: its
# first sentence opens a change of one step, which holds the lock until the
# file has run; the rest ask the main program for the camera's name (3,000
# of them ran before the first look at the lock: ten times that).
HOLD_LOCK = "// Hold The Lock\nswitch to camera 1.\n" + "say camera 1.\n" * 30000


# Position and size slack, and the placement itself.
SLACK = (2, 2, 10, 10)
PLACED = (10, 20, 800, 400)


def process_alive(pid):
    """Whether the process is there and not yet reaped as a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ", 1)[1][:1] != "Z"
    except (OSError, IndexError):
        return False


def near_placement(frame):
    return all(abs(a - b) <= d for a, b, d in zip(frame, PLACED, SLACK))


def frame_of(s, window):
    """The window's frame on the screen: its client area grown by the
    frame extents the window manager sets."""
    x, y, w, h = s.client_geometry(window)
    ext = run_tool(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=s.env).stdout
    left = right = top = bottom = 0
    if "=" in ext:
        left, right, top, bottom = [int(n) for n in ext.split("=", 1)[1].split(",")]
    return x - left, y - top, w + left + right, h + top + bottom


def start_assistant(s, app):
    """Window > Parlune until the assistant runs: the program starts one at
    most every four seconds, and none while it still counts one attached."""
    found = []
    end = time.monotonic() + 40
    while not found or not found[-1]:
        if time.monotonic() > end:
            raise Failure("no assistant started from Window > Parlune")
        s.menu("Window", "Parlune")
        for _ in range(20):
            found.append(observer.own_assistant(app))
            if found[-1]:
                break
            time.sleep(0.25)
    chat = s.wait_window(CHAT, seconds=30)
    return chat, found[-1][0], found[-1][1]


def lock_holder(port, pin):
    """A client of its own process that takes the main program's lock and
    keeps it until it is killed; its pid once the lock is held."""
    code = ("import socket,sys,time\n"
            "c=socket.create_connection(('127.0.0.1',%d),timeout=10)\n"
            "c.sendall(b'%s\\nLOCK FRAME\\n')\n"
            "r=b''\n"
            "while not r.endswith(b'\\r\\n'): r+=c.recv(100)\n"
            "sys.stdout.write('held\\n'); sys.stdout.flush()\n"
            "time.sleep(120)\n") % (port, pin)
    p = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE)
    line = p.stdout.readline()
    if line.strip() != b"held":
        p.kill()
        p.wait(timeout=5)
        raise Failure("the lock holder did not get the lock")
    return p


def hostile(port, pin):
    """What another client may send: NUL bytes, a quote that never ends,
    a burst of connections (none of them waited on for a reply)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
        c.sendall(pin.encode() + b"\nFRAME\0\0\0 \0DUPL1\n")
    with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
        c.sendall(pin.encode() + b"\n\"" + b"q" * 200000)
    for _ in range(200):
        socket.create_connection(("127.0.0.1", port), timeout=10).close()


def type_line(s, chat, text):
    steps.type_into_chat(s, chat, text, select_all=True)
    s.key("Return")


def line_extent(s, chat, k):
    """How far line k of the chat window's output list reaches (a line is
    14 pixels; the list's first line starts 16 pixels into the window)."""
    x, y, width, height = s.client_geometry(chat)
    return text_extent(s, (x + 16, y + 16 + 14 * k, x + width - 20, y + 16 + 14 * (k + 1)))


def console_copy_shows_snoop(s, chat, path, command):
    """The console copied to path; whether it holds the snooped command's
    trace line ("snoop 37", the window, the command id in hex)."""
    type_line(s, chat, "copy console `%s`" % path)
    end = time.monotonic() + 5
    while time.monotonic() < end:
        try:
            with open(path, errors="replace") as f:
                for line in f:
                    if line.startswith("snoop 37 ") and " %08x " % command in line:
                        return True
        except OSError:
            pass
        time.sleep(0.2)
    return False


def kill_while_locked(s, watcher, pid):
    """The assistant running HOLD_LOCK, killed once the main program counts
    the lock held; FRAME's answer then and how long it took."""
    s.menu("Script", "Hold The Lock")
    end = time.monotonic() + 30
    while watcher.ask("ISLOCKED") != "1":
        if time.monotonic() > end:
            s.screenshot("lock-never-held")
            alive = os.path.exists("/proc/%d" % pid)
            raise Failure("the assistant (%s) never held the lock running the rules file" %
                          ("running" if alive else "gone"))
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    start = time.monotonic()
    frame = watcher.ask("FRAME", seconds=5)
    return frame, time.monotonic() - start


def run(s):
    app, program = staged_copy(s)
    s.program = program
    steps.use_script_folder(s, {"hold_lock.plu": HOLD_LOCK})
    steps.first_start(s)
    chat, pid, args = start_assistant(s, app)
    s.settle(1.0)
    if near_placement(frame_of(s, chat)):
        raise Failure("the first chat window is already where the placement will put the next")
    port, pin = observer.port_and_pin(args)
    watcher = observer.Observer(port, pin)
    try:
        # Connected, the chat window's close box keeps the assistant: it is
        # ended by its pid.
        observer.end(pid)
        s.wait_no_window(CHAT, seconds=30)
        if watcher.ask("10 20 810 420 0 SETPARLUNEPOS") != "":
            raise Failure("SETPARLUNEPOS answered something")
        if watcher.ask("GETPARLUNEPOS") != "10 20 810 420 0":
            raise Failure("GETPARLUNEPOS does not answer the placement just set")
        chat, pid, args = start_assistant(s, app)
        placed = []

        # The program places frames by its own estimate of the window
        # manager's decorations (openbox's differ by a pixel at the sides
        # and by its bottom handle): within SLACK of the placement.
        def at_placement():
            placed.append(frame_of(s, chat))
            return near_placement(placed[-1])

        try:
            steps.wait_until(s, at_placement, 20, "the new chat window at 10, 20, 800 x 400")
        except Failure:
            raise Failure("the chat window's frame is %r" % (placed[-1],))
        s.screenshot("assistant-placed")

        holder = lock_holder(port, pin)
        try:
            holder.send_signal(signal.SIGKILL)
        finally:
            holder.kill()
            holder.wait(timeout=10)
        start = time.monotonic()
        frame = watcher.ask("FRAME", seconds=5)
        if time.monotonic() - start > 1.0 or not frame.lstrip("-").isdigit():
            raise Failure("FRAME answered %r after %.2fs" % (frame, time.monotonic() - start))

        type_line(s, chat, "open the console")
        s.wait_window(CONSOLE, seconds=20)
        if watcher.ask("%d PCLICKMENUID1" % QUIET_COMMAND) != "":
            raise Failure("PCLICKMENUID1 answered something")
        copy = os.path.join(s.work, "console-copy.txt")
        steps.wait_until(s, lambda: console_copy_shows_snoop(s, chat, copy, QUIET_COMMAND), 30,
                         "\"snoop 37 \" in the console's copy")

        type_line(s, chat, "switch to camera 1. switch to camera 1.")
        named = []
        try:
            steps.wait_until(s, lambda: named.append(watcher.ask("TOPUNDONAME")) or
                             named[-1] == '"Parlune: 2 operations"', 20, "the two switches' undo step")
        except Failure:
            raise Failure("TOPUNDONAME answers %r" % named[-1])

        frame, took = kill_while_locked(s, watcher, pid)
        if took > 1.0 or not frame.lstrip("-").isdigit():
            raise Failure("FRAME answered %r %.2fs after the assistant was killed holding the lock" % (frame, took))
        s.wait_no_window(CHAT, seconds=30)
        chat, pid, args = start_assistant(s, app)
        s.settle(1.0)

        hostile(port, pin)
        if not watcher.ask("FRAME").lstrip("-").isdigit():
            raise Failure("the main program stopped answering")
        type_line(s, chat, "switch to panel 4")
        steps.wait_until(s, lambda: watcher.ask("CURPANEL") == "4", 30,
                         "the assistant driving the main program after the hostile client")
        steps.wait_until(s, lambda: line_extent(s, chat, 1) > 0, 20, "the assistant's answer")
        s.settle(0.5)
        s.screenshot("still-driving")

        # The switches changed the scene: QUIT would stop at the question
        # whether to save it.
        watcher.ask("CLEARCHANGED")
        watcher.send(b"QUIT\n")
        code = s.wait_exit(30)
        if code != 0:
            raise Failure("the program ended with status %d after QUIT" % code)
        watcher.close()
        try:
            s.wait_no_window(CHAT, seconds=30)
            steps.wait_until(s, lambda: not process_alive(pid), 30, "the assistant's process to end")
        except Failure:
            s.screenshot("assistant-stays-after-quit")
            raise
        s.screenshot("after-quit")
    finally:
        observer.end(pid)
