"""Steps of the acceptance run: the staged program under a private X server
with a window manager, driven through XTest (xdotool) as a person would, its
windows and menus found through the accessibility bus, every step under a
deadline.

A scenario is a module in scenarios/ with a function run(s), s a Session.
"""

import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time

# Imported once the private display exists (Session.start_display): the
# accessibility library reads the display when it is first loaded.
pyatspi = None

ASSERT_TEXT = "imminent crash detected"
# A library's report of a call it refused (any domain's CRITICAL: GTK's,
# ATK's, GObject's, GDK's...) or GTK's of a state it did not expect: each is
# a fault of the program's use of it, so none may show in a run.
GTK_COMPLAINTS = re.compile(r"^.*(?:\bCRITICAL|\bGtk-WARNING) \*\*.*$", re.MULTILINE)
# What a person presses as a button: a push button, or one that stays down
# while on or steps through choices (a lock, "mm"/"in"), a toggle button.
BUTTON_ROLES = ("push button", "toggle button")


def gtk_complaint(text):
    """The first critical line, or GTK warning, of the program's output, or
    None."""
    hit = GTK_COMPLAINTS.search(text)
    return hit.group(0).strip() if hit else None


class Failure(Exception):
    """A failed check, a hang (a step past its deadline), a crash or an
    assertion report."""


def deadline_loop(seconds, what):
    """Yields until the caller breaks out; raises Failure after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        yield
        if time.monotonic() > end:
            raise Failure("timed out after %gs: %s" % (seconds, what))
        time.sleep(0.1)


def run_tool(args, timeout=20, **kw):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        raise Failure("tool did not finish in %gs: %s" % (timeout, " ".join(args)))


# ---- images -----------------------------------------------------------------

def read_ppm(path_or_bytes):
    """(width, height, bytes of RGB) of a binary PPM."""
    data = path_or_bytes
    if isinstance(data, str):
        with open(data, "rb") as f:
            data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise Failure("not an 8-bit PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[at + 1:at + 1 + 3 * w * h]


def image_rgb(path):
    """Any image file ImageMagick reads, as (width, height, RGB bytes)."""
    out = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
    if out.returncode != 0:
        raise Failure("convert could not read %s" % path)
    return read_ppm(out.stdout)


class Image:
    def __init__(self, w, h, rgb):
        self.w, self.h, self.rgb = w, h, rgb

    def pixel(self, x, y):
        at = 3 * (y * self.w + x)
        return tuple(self.rgb[at:at + 3])


def write_png(path, w, h, pixel):
    """Writes a w x h PNG whose pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows += bytes(pixel(x, y))
    write_png_rgb(path, w, h, rows)


def write_png_rgb(path, w, h, rows):
    """Writes a w x h PNG of rows of (r, g, b) bytes, top row first."""
    ppm = b"P6\n%d %d\n255\n" % (w, h) + bytes(rows)
    out = subprocess.run(["convert", "ppm:-", path], input=ppm, capture_output=True, timeout=30)
    if out.returncode != 0:
        raise Failure("convert could not write %s" % path)


# ---- the session ------------------------------------------------------------

class Session:
    """One run of the staged program on a private display."""

    def __init__(self, program, outdir, size=(1600, 1000)):
        self.program = program
        self.outdir = outdir
        os.makedirs(outdir, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="qmacc-")
        self.user = os.path.join(self.work, "user")
        self.files = os.path.join(self.work, "files")
        os.makedirs(self.user)
        os.makedirs(self.files)
        self.size = size
        self.shots = 0
        self.runs = 0
        self.proc = None
        # Bytes of address space the program may take (RLIMIT_AS, as
        # `ulimit -v` sets it); None for no limit of its own.
        self.address_space = None
        # A program the program is started under (strace), its arguments
        # before the program's path; empty for none.
        self.wrapper = []
        self.xvfb = None
        self.wm = None
        self.env = dict(os.environ)
        self.env["QUILLMERE_USER_FOLDER"] = self.user
        # GTK keeps its list of recent files in the data folder. Shared, it is
        # rewritten by every program beside this one, and the file chooser
        # that opens on its Recent view reloads it on each change.
        self.env["XDG_DATA_HOME"] = os.path.join(self.work, "data")
        os.makedirs(self.env["XDG_DATA_HOME"])
        self.env.pop("WAYLAND_DISPLAY", None)
        # GTK's accessibility bridge is what finds menus and buttons.
        self.env.pop("NO_AT_BRIDGE", None)
        self.env["GTK_A11Y"] = "atspi"
        try:
            self.start_display()
        except BaseException:
            # No session comes back to close: end the server and remove the
            # work folder here.
            self.close(keep=True)
            raise

    def use_locale(self, name):
        """Starts the program (and the assistant it starts) in the locale
        `name` ("de_DE.UTF-8"), as a desktop of that language does; the
        machine must have it (tools/install-deps.sh makes the test ones)."""
        have = run_tool(["locale", "-a"], env=self.env).stdout.split()
        if name.replace("UTF-8", "utf8") not in have and name not in have:
            raise Failure("no %s locale on this machine (tools/install-deps.sh makes it)" % name)
        self.env.pop("LANGUAGE", None)
        self.env["LANG"] = name
        self.env["LC_ALL"] = name

    # -- display and window manager
    def start_display(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-noreset", "-nolisten", "tcp", "-screen", "0",
             "%dx%dx24" % self.size], pass_fds=(w,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        for _ in deadline_loop(30, "Xvfb to start"):
            chunk = os.read(r, 16)
            number += chunk
            if b"\n" in number or not chunk:
                break
        os.close(r)
        number = number.strip().decode()
        if not number.isdigit():
            raise Failure("Xvfb gave no display number")
        self.display = ":" + number
        self.env["DISPLAY"] = self.display
        os.environ["DISPLAY"] = self.display
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in deadline_loop(20, "openbox to start"):
            if run_tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env).stdout.find("window id") >= 0:
                break
        # The accessibility bus and its registry start on first use, from
        # the session bus, which must know the display; started here, a
        # loaded machine cannot make the program's registration time out.
        run_tool(["dbus-update-activation-environment", "DISPLAY=" + self.display], env=self.env)
        global pyatspi
        if pyatspi is None:
            import pyatspi as module
            pyatspi = module
        for _ in deadline_loop(60, "the accessibility registry"):
            try:
                pyatspi.Registry.getDesktop(0).childCount
                break
            except Exception:
                pass

    # -- the program
    def start(self, *args, cwd=None, preexec_fn=None):
        """Starts the program (output to program-N.out / .err); `preexec_fn`
        runs in the child before the program (a limit or a signal's
        disposition of its own)."""
        if self.proc and self.proc.poll() is None:
            raise Failure("start while the program still runs")
        self.runs += 1
        self.out_path = os.path.join(self.outdir, "program-%d.out" % self.runs)
        self.err_path = os.path.join(self.outdir, "program-%d.err" % self.runs)
        limit = self.address_space

        def before_program():
            if limit:
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            if preexec_fn:
                preexec_fn()
        self.proc = subprocess.Popen(self.wrapper + [self.program] + list(args), env=self.env, cwd=cwd or self.files,
                                     stdout=open(self.out_path, "w"), stderr=open(self.err_path, "w"),
                                     preexec_fn=before_program)
        self.app = None

    def check_alive(self):
        """Fails on an assertion report, a critical line or GTK warning, or
        an end by a signal."""
        if self.proc is None:
            return
        code = self.proc.poll()
        if code is not None and code < 0:
            raise Failure("the program ended by signal %d" % -code)
        for path in (self.out_path, self.err_path):
            with open(path, errors="replace") as f:
                text = f.read()
            if ASSERT_TEXT in text:
                raise Failure("assertion report in %s" % os.path.basename(path))
            line = gtk_complaint(text)
            if line:
                raise Failure("a library complained in %s: %s" % (os.path.basename(path), line))

    def wait_exit(self, seconds=20):
        try:
            code = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %gs" % seconds)
        self.check_alive()
        return code

    def wrapped_pids(self):
        """The processes the wrapper started (none without a wrapper)."""
        if not self.wrapper:
            return []
        try:
            with open("/proc/%d/task/%d/children" % (self.proc.pid, self.proc.pid)) as f:
                return [int(p) for p in f.read().split()]
        except OSError:
            return []

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        if not self.running():
            return
        if not self.wrapper:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
            return
        # A wrapper that is ended lets go of the program, which runs on (and
        # strace's filter left behind fails its every read): the program is
        # ended under the wrapper, which ends with it.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.wrapped_pids():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            try:
                self.proc.wait(timeout=5)
                return
            except subprocess.TimeoutExpired:
                pass
        self.proc.kill()
        self.proc.wait(timeout=5)

    def close(self, keep):
        """Ends everything this session started; keeps the output folder
        (with the error log) when `keep`, else removes it."""
        self.kill()
        log = os.path.join(self.user, "Quillmere_error_log.txt")
        if keep and os.path.exists(log):
            shutil.copy(log, os.path.join(self.outdir, "Quillmere_error_log.txt"))
        for p in (self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(timeout=5)
        shutil.rmtree(self.work, ignore_errors=True)
        if not keep:
            shutil.rmtree(self.outdir, ignore_errors=True)

    # -- screenshots
    def screenshot(self, name):
        """The whole screen, saved as NN-name.png in the output folder."""
        self.shots += 1
        path = os.path.join(self.outdir, "%02d-%s.png" % (self.shots, name))
        run_tool(["import", "-display", self.display, "-window", "root", path], env=self.env)
        return path

    def grab(self):
        """The whole screen as an Image."""
        out = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                             capture_output=True, timeout=30, env=self.env)
        if out.returncode != 0:
            raise Failure("screen grab failed")
        return Image(*read_ppm(out.stdout))

    # -- windows (by title, through the window manager's list)
    def windows(self, title):
        out = run_tool(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                       env=self.env)
        return [int(w) for w in out.stdout.split()]

    def wait_window(self, title, seconds=30):
        for _ in deadline_loop(seconds, "window %r" % title):
            self.check_alive()
            found = self.windows(title)
            if found:
                return found[0]

    def wait_no_window(self, title, seconds=20):
        for _ in deadline_loop(seconds, "window %r to close" % title):
            self.check_alive()
            if not self.windows(title):
                return

    def geometry(self, window):
        out = run_tool(["xdotool", "getwindowgeometry", "--shell", str(window)], env=self.env).stdout
        v = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def client_geometry(self, window):
        """The window's own x, y, width and height on the screen, from the X
        server: xdotool's geometry adds the window manager's frame to the
        position once more, by an amount that differs while the frame is
        still being put round a new window."""
        out = run_tool(["xwininfo", "-id", str(window)], env=self.env).stdout
        v = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        try:
            return tuple(int(v[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        except (KeyError, ValueError):
            raise Failure("xwininfo gave no geometry for window %s" % window)

    def run_xdotool(self, *args):
        return run_tool(["xdotool"] + list(args), env=self.env)

    def activate(self, window):
        run_tool(["xdotool", "windowactivate", "--sync", str(window)], env=self.env)

    # -- input
    def key(self, *keys):
        for k in keys:
            run_tool(["xdotool", "key", "--clearmodifiers", k], env=self.env)
            time.sleep(0.05)

    def type_text(self, text, delay=5):
        run_tool(["xdotool", "type", "--delay", str(delay), text], env=self.env, timeout=60)

    def move(self, x, y):
        run_tool(["xdotool", "mousemove", str(int(x)), str(int(y))], env=self.env)

    def click(self, x, y, button=1):
        """A click at (x, y), returning once the program has handled it (see
        press): the next step may move the pointer away."""
        run_tool(["xdotool", "mousemove", str(int(x)), str(int(y)), "sleep", "0.05", "click",
                  str(button)], env=self.env)
        self.sync(seconds=30, must=False)

    def press(self, x, y, *held):
        """The left button pressed at (x, y), the keys `held` ("shift") down
        first; returns once the program has handled the press, since views
        that read where the pointer is when they handle it would otherwise
        take the press wherever later moves have put it on a loaded machine."""
        keys = [a for k in held for a in ("keydown", k)]
        run_tool(["xdotool", "mousemove", str(int(x)), str(int(y))] + keys + ["mousedown", "1"], env=self.env)
        self.sync()

    def sync(self, seconds=60, must=True):
        """Returns once the program has answered a call on the accessibility
        bus, which it answers from its own event loop: the input sent before
        has been handled by then. Past the deadline it fails, or with `must`
        false returns all the same (the next step's own deadline decides)."""
        end = time.monotonic() + seconds
        while True:
            self.check_alive()
            if not self.running():
                return
            try:
                if self.app is None:
                    self.app = self.application(seconds=5)
                self.app.getAttributes()
                return
            except Exception:
                # A bus time-out on a loaded machine: ask again, looking the
                # program up afresh.
                self.app = None
            if time.monotonic() > end:
                if must:
                    raise Failure("timed out after %gs: the program to answer on the accessibility bus" % seconds)
                return
            time.sleep(0.1)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.press(x0, y0)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            time.sleep(0.02)
        run_tool(["xdotool", "mouseup", "1"], env=self.env)

    # -- the accessibility tree
    def application(self, seconds=60):
        # A program starting on a loaded machine (twice its cores busy) can
        # take past half a minute to join the bus; found, it returns at once.
        for _ in deadline_loop(seconds, "the program on the accessibility bus"):
            self.check_alive()
            # An ended program is not waited for (a question it never asked).
            if self.proc is not None and self.proc.poll() is not None:
                raise Failure("the program has ended (status %d)" % self.proc.returncode)
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.name == os.path.basename(self.program):
                    return a

    def find(self, predicate, root=None, seconds=20, what="an element"):
        """The first showing element for which predicate(element) holds."""
        for _ in deadline_loop(seconds, what):
            self.check_alive()
            hit = find_in(root or self.application(), predicate)
            if hit is not None:
                return hit

    def find_named(self, role, name, root=None, seconds=20):
        roles = BUTTON_ROLES if role == "push button" else (role,)
        return self.find(lambda a: a.getRoleName() in roles and a.name == name, root, seconds,
                         "%s %r" % (role, name))

    def click_element(self, element):
        x, y, w, h = extents(element)
        self.click(x + w // 2, y + h // 2)

    def press_button(self, name, seconds=20):
        """Clicks the showing push button of that text, looking first in the
        windows other than the main one (a dialog's OK before a panel's):
        the main window's self-drawn buttons carry their captions too."""
        def hit(a):
            return a.getRoleName() in BUTTON_ROLES and a.name == name
        for _ in deadline_loop(seconds, "push button %r" % name):
            self.check_alive()
            app = self.application()
            found = None
            for i in range(app.childCount):
                try:
                    top = app.getChildAtIndex(i)
                    if top is None or " - Quillmere " in (top.name or "") or not showing(top):
                        continue
                except Exception:
                    continue
                found = find_in(top, hit)
                if found is not None:
                    break
            found = found or find_in(app, hit)
            if found is not None:
                self.click_element(found)
                return

    def menu(self, *path, seconds=20, click=True):
        """Opens the menus of the strip along `path` with the pointer and
        clicks its last item: menu("File", "New"). A name ending in "*"
        matches the items it starts (menu("Edit", "Undo*") finds "Undo"
        followed by the step's name). With click False the last item is
        returned unclicked, its menus left open."""
        from gi.repository import GLib
        app = self.application()
        bar = self.find(lambda a: a.getRoleName() == "menu bar", app, seconds, "the menu bar")
        here = bar
        for depth, name in enumerate(path):
            last = depth == len(path) - 1
            item = self.find(lambda a, n=name: names_match(a.name, n) and a.getRoleName() in
                             ("menu", "menu item", "check menu item", "radio menu item"),
                             here, seconds, "menu item %r of %s" % (name, " > ".join(path)))
            if last and not click:
                return item
            if last:
                if not item.getState().contains(pyatspi.STATE_ENABLED):
                    raise Failure("menu item %s is disabled" % " > ".join(path))
                self.scroll_into_view(item, " > ".join(path))
                # Hovered first: a click that arrives with the pointer's
                # first motion into a long menu can find it still settling.
                # The menu can still move as it fills (its marks set as it
                # opens): the item is clicked where it now lies, once it
                # stays put, as a user would.
                x, y, w, h = self.settled_extents(item)
                self.move(x + w // 2, y + h // 2)
                time.sleep(0.25)
                # On a loaded machine a click can reach a menu that is not
                # ready for it: the menu stays open and is clicked again.
                for again in range(4):
                    if again:
                        x, y, w, h = self.settled_extents(item, fallback=(x, y, w, h))
                    self.click(x + w // 2, y + h // 2)
                    if not self.still_showing(item, 2):
                        break
            elif depth == 0:
                self.open_bar_menu(item, name, seconds)
            else:
                self.scroll_into_view(item, " > ".join(path[:depth + 1]))
                at = self.settled_extents(item)
                self.move(at[0] + at[2] // 2, at[1] + at[3] // 2)
                for _ in deadline_loop(seconds, "menu %r to open" % name):
                    self.check_alive()
                    # A program busy opening the menu may not answer the
                    # bus in time: it is asked again.
                    try:
                        if extents(item) != at:
                            at = self.settled_extents(item, fallback=at)
                            self.move(at[0] + at[2] // 2, at[1] + at[3] // 2)
                        if menu_open(item):
                            break
                    except GLib.GError:
                        continue
            here = item
        time.sleep(0.2)
        self.check_alive()

    # A menu taller than the screen shows part of its items, with arrows at
    # its ends over fewer pixels than this.
    MENU_ARROW = 20

    def scroll_into_view(self, item, what):
        """Moves the open menu's selection down with the keyboard until the
        item lies on the screen: GTK scrolls a menu taller than the screen
        to keep its selection in view, and a click on an item beyond the
        screen's edge lands on the menu's scroll arrow."""
        # Scrolled to its end, a menu shows no arrow below its last item;
        # until then the last item lies partly past the screen's edge,
        # under the arrow, so it must lie on the screen whole.
        parent = item.parent
        last = parent is not None and item.getIndexInParent() == parent.childCount - 1
        for _ in range(120):
            # Where the click lands, its middle, is clear of the arrows.
            x, y, w, h = extents(item)
            clear = y + h <= self.size[1] if last else y + h // 2 <= self.size[1] - self.MENU_ARROW
            if w > 0 and h > 0 and y >= self.MENU_ARROW and clear:
                return
            self.key("Down")
        raise Failure("menu item %s stays beyond the screen's edge" % what)

    # How long a menu of the bar is given to open before the driver looks
    # for the auto-save question in its way.
    QUESTION_AFTER = 3

    def open_bar_menu(self, item, name, seconds):
        """Clicks a menu of the bar and waits for it to open. The auto-save
        question comes on its own a minute after a scene's first change and,
        modal, holds the menus shut; on a slow run it can come at any step.
        A user then answers it (No) and clicks the menu again. A modal
        window that goes by itself (a progress window) greys the bar's
        menus while it runs: the menu is clicked again once it is usable."""
        self.click_element(item)
        asked = time.monotonic() + self.QUESTION_AFTER
        for _ in deadline_loop(seconds, "menu %r to open" % name):
            self.check_alive()
            if menu_open(item):
                return
            if time.monotonic() > asked:
                if self.answer_autosave(0) or item.getState().contains(pyatspi.STATE_ENABLED):
                    self.click_element(item)
                asked = time.monotonic() + self.QUESTION_AFTER

    def answer_autosave(self, seconds=5):
        """Answers No to the auto-save question when it comes within
        `seconds`; whether it came."""
        try:
            self.find(lambda a: a.getRoleName() == "alert" and "auto-save" in " ".join(texts_in(a)),
                      seconds=seconds, what="the auto-save question")
        except Failure:
            return False
        self.press_button("No")
        self.settle(0.5)
        return True

    def settled_extents(self, element, seconds=5, fallback=None):
        """The element's extents once two reads 0.2 s apart agree. A program
        busy with a choice just made may not answer: the place last read (or
        the fallback) is kept then."""
        from gi.repository import GLib
        try:
            last = extents(element)
        except GLib.GError:
            if fallback is None:
                raise
            return fallback
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.2)
            try:
                now = extents(element)
            except GLib.GError:
                return last
            if now == last:
                return now
            last = now
        return last

    def still_showing(self, element, seconds):
        """Whether the element is still showing after `seconds`."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not showing(element):
                return False
            time.sleep(0.1)
        return showing(element)

    def settle(self, seconds=0.5):
        time.sleep(seconds)
        self.check_alive()


def names_match(name, wanted):
    if wanted.endswith("*"):
        return name.startswith(wanted[:-1])
    return name == wanted


def showing(a):
    try:
        s = a.getState()
        return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def shown_entry(a):
    """The entry a drop-down list shows as a reader hears it: its selected
    child's name ("" while nothing is chosen); its own name is its label's."""
    try:
        chosen = a.querySelection()
        return chosen.getSelectedChild(0).name if chosen.nSelectedChildren > 0 else ""
    except Exception:
        return ""


def menu_open(item):
    """Whether the menu item's menu shows any of its items."""
    return bool(item.childCount and item.getChildAtIndex(0) is not None and
                any(showing(item.getChildAtIndex(i)) for i in range(item.childCount)))


def extents(a):
    e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def find_in(root, predicate, depth=0):
    if root is None or depth > 40:
        return None
    try:
        if depth > 0 and showing(root) and predicate(root):
            return root
        n = root.childCount
    except Exception:
        return None
    for i in range(n):
        # A call on an element that went away, or one that the bus times out
        # on a loaded machine, skips the element; the caller's deadline loop
        # looks again.
        try:
            child = root.getChildAtIndex(i)
            if child is None or (depth > 0 and not showing(child) and child.getRoleName() != "menu"):
                continue
        except Exception:
            continue
        hit = find_in(child, predicate, depth + 1)
        if hit is not None:
            return hit
    return None


def find_all(root, predicate):
    """Every showing element below root for which predicate holds."""
    found = []

    def collect(a):
        if predicate(a):
            found.append(a)
        return False
    find_in(root, collect)
    return found


def texts_in(root, depth=0):
    """Every name and text of the showing elements below root."""
    found = []
    if root is None or depth > 40:
        return found
    try:
        if root.name:
            found.append(root.name)
        try:
            t = root.queryText()
            found.append(t.getText(0, t.characterCount))
        except NotImplementedError:
            pass
        n = root.childCount
    except Exception:
        return found
    for i in range(n):
        try:
            child = root.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None and showing(child):
            found += texts_in(child, depth + 1)
    return found
