"""Steps that several scenarios share: the first start's questions, a new
scene with a shot, finding the camera view's image on the screen."""

import os
import shutil
import time

import qmacc
import shots

from qmacc import Failure, deadline_loop, extents, find_all, find_in, image_rgb, showing, texts_in

TERMS = "Quillmere"
LANGUAGE = "Set Quillmere's Language for Tooltips and, optionally, other items"
MAIN_PREFIX = "untitled - Quillmere"


def main_window(s, seconds=30, title_prefix="", contains=""):
    """Waits for the main window (its title names the scene, the version,
    the camera and the shot) and returns its title."""
    app = s.application()
    hit = s.find(lambda a: is_main_frame(a) and
                 a.name.startswith(title_prefix) and contains in a.name, app, seconds,
                 "the main window" + (" showing %r" % contains if contains else ""))
    return hit.name


def expect_message(s, start, name, seconds=20):
    """Reads the alert whose text holds `start`, keeps a screenshot of it as
    `name`, presses its OK and waits for it to close; returns its text."""
    alert = s.find(lambda a: a.getRoleName() == "alert" and start in " ".join(texts_in(a)),
                   seconds=seconds, what="the message %r" % start)
    text = " ".join(texts_in(alert))
    s.screenshot(name)
    s.settle(0.2)
    s.press_button("OK")
    # By the element: the alert's title ("Quillmere") is the menu strip's too.
    for _ in deadline_loop(20, "the message %r to close" % start):
        s.check_alive()
        if not showing(alert):
            break
    return text


def main_window_past_unopened(s, seconds=30):
    """The main window of a start that named files it does not open: each
    message saying one "was not opened" is read and OK'd first, as a person
    would. Returns the messages' texts."""
    said = []
    app = s.application()
    for _ in deadline_loop(seconds, "the main window past the start's messages"):
        s.check_alive()
        alert = find_in(app, lambda a: a.getRoleName() == "alert" and "was not opened" in " ".join(texts_in(a)))
        if alert is not None:
            said.append(expect_message(s, "was not opened", "not-opened-%d" % len(said)))
        elif find_in(app, is_main_frame) is not None:
            return said


def answer_terms(s, how="button"):
    """The licence question: Yes by its button or by Return (its default)."""
    s.find_named("alert", TERMS, seconds=30)
    s.settle(0.3)
    if how == "return":
        s.key("Return")
    else:
        s.press_button("Yes")


def language_dialog(s, seconds=30):
    return s.find(lambda a: a.getRoleName() == "frame" and a.name == LANGUAGE, seconds=seconds,
                  what="the language dialog")


def dialog_controls(frame):
    """The controls of a dialog made from a template, in template order."""
    panel = frame.getChildAtIndex(0)
    return [panel.getChildAtIndex(i) for i in range(panel.childCount)]


def answer_language(s, how="button"):
    """OK by its button (the template's first control), Return, or Escape."""
    dlg = language_dialog(s)
    s.settle(0.3)
    if how == "return":
        s.key("Return")
    elif how == "escape":
        s.key("Escape")
    elif how == "cancel":
        s.click_element(dialog_controls(dlg)[1])
    else:
        s.click_element(dialog_controls(dlg)[0])
    s.wait_no_window(LANGUAGE)


def empty_shot_presets(s):
    """An empty "shotpreset.txt" in the user folder: the older build's shot
    settings dialog opens without its message that there are no presets."""
    open(os.path.join(s.user, "shotpreset.txt"), "w").close()


def first_start(s, *args):
    """A first start answered as most people would: to the main window."""
    s.start(*args)
    answer_terms(s)
    answer_language(s)
    return main_window(s)


def staged_folder(s):
    """The staged program's folder (the one that holds Quillmere.app)."""
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(s.program))))


def staged_copy(s):
    """The staged program's folder copied whole into the session's folder:
    the copy's folder and its executable."""
    stage = staged_folder(s)
    copy = os.path.join(s.work, "stage")
    shutil.copytree(stage, copy, symlinks=True)
    return copy, os.path.join(copy, os.path.relpath(s.program, stage))


def staged_copy_with_test_libraries(s, folder, names):
    """The staged program copied into the session's folder with the test
    bundle's libraries `names` (from its Contents/`folder`) in the copy's
    Contents/`folder`, where the helpers look for their makers' libraries;
    the copy's executable."""
    return staged_copy_with_test_library_files(s, [os.path.join(folder, name) for name in names])


def staged_copy_with_test_library_files(s, files):
    """The same for test libraries of several folders: `files` below the
    test bundle's Contents, each copied to its place below the copy's."""
    bundle = os.path.join(os.path.dirname(staged_folder(s)), "testbundle", "Quillmere.app", "Contents")
    _, program = staged_copy(s)
    contents = os.path.dirname(os.path.dirname(program))
    for name in files:
        library = os.path.join(bundle, name)
        if not os.path.isfile(library):
            raise Failure("the test library is not built: %s" % library)
        target = os.path.dirname(os.path.join(contents, name))
        os.makedirs(target, exist_ok=True)
        shutil.copy2(library, target)
    return program


def quit_program(s, save=None):
    """Quillmere > Quit; `save` answers the save question when one is
    expected ("Yes" or "No"). Waits for a clean end. The auto-save
    question comes on its own a minute after a scene's first change; on a
    slow run it may be up by now, and it would hold the menus shut."""
    answer_autosave(s, seconds=0.5)
    s.menu("Quillmere", "Quit Quillmere")
    if save:
        hit = s.find(lambda a: a.getRoleName() == "alert", seconds=20, what="the save question")
        s.settle(0.2)
        s.press_button(save)
    code = s.wait_exit(30)
    if code != 0:
        raise Failure("the program ended with status %d" % code)


def answer_alert(s, title, button, seconds=20):
    s.find_named("alert", title, seconds=seconds)
    s.settle(0.2)
    s.press_button(button)


def tool_script_folder(s, file_name, text):
    """Writes a tool script into a script folder of its own, which the next
    start lists in the Script menu."""
    scripts = os.path.join(s.work, "extra-scripts")
    os.makedirs(scripts, exist_ok=True)
    with open(os.path.join(scripts, file_name), "w") as f:
        f.write(text)
    s.env["QUILLMERE_SCRIPT_PATH"] = scripts


def batcher_message(s, tool, seconds=30):
    """Runs the Script menu's tool and gives the text of the message box its
    Scene.BatcherMessage shows (outside a batch run), then answers it OK."""
    s.menu("Script", tool)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=seconds, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    s.press_button("OK")
    s.settle(0.5)
    return shown


def dismiss_alert(s, want, what="the message", seconds=30):
    """Waits for a message box, checks that its text holds `want` and
    closes it with OK."""
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=seconds, what=what)
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    if want not in shown:
        raise Failure("%s is %r, not %r" % (what, shown, want))
    s.press_button("OK")
    s.settle(0.5)


def answer_matte_question(s, button="No"):
    """A separate alpha chosen for a shot whose only spline is the new
    scene's full-frame one asks whether to configure for a binary matte:
    the question is checked and answered."""
    dismiss = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the binary matte question")
    s.settle(0.3)
    shown = " ".join(texts_in(dismiss))
    if "binary matte" not in shown:
        raise Failure("the question after the alpha chooser is %r" % shown)
    s.press_button(button)
    s.settle(0.5)


def choose_file(s, path, seconds=30):
    """Types the path into the open file chooser and opens it with one press
    of Open."""
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=seconds, what="the file chooser")
    s.settle(0.3)
    type_path(s, chooser, path, "ctrl+l")
    press_to_close(s, chooser, "Open")


def press_by_action(root, name):
    """The push button `name` below root pressed as a screen reader presses
    it: by its "click" action over the accessibility bus."""
    button = find_in(root, lambda a: a.getRoleName() in qmacc.BUTTON_ROLES and a.name == name)
    if button is None:
        raise Failure("no push button %r" % name)
    try:
        action = button.queryAction()
    except NotImplementedError:
        raise Failure("the push button %r offers no action" % name)
    names = [action.getName(i) for i in range(action.nActions)]
    if "click" not in names:
        raise Failure("the push button %r offers %r, not \"click\"" % (name, names))
    if not action.doAction(names.index("click")):
        raise Failure("the push button %r refused its click" % name)


def chooser_closes(s, chooser, press, what, seconds=30):
    """Does `press` once; fails unless the chooser goes (its fields complete
    in place, so no completion list takes the key or the click)."""
    press()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.check_alive()
        if not showing(chooser):
            return
        time.sleep(0.2)
    raise Failure("the file chooser stayed %gs after %s" % (seconds, what))


def press_to_close(s, chooser, button, seconds=30):
    """Presses the chooser's button once; fails unless the chooser goes (the
    button stays pressable while the chooser finds its own selection empty,
    so the press is never lost)."""
    chooser_closes(s, chooser, lambda: s.press_button(button), "a press of %r" % button, seconds)


def answer_until_chooser(s, answer, pause=0.2):
    """Answers the questions File > New and File > Open ask before their
    file chooser (saving the scene, reading one frame at a time, updates)
    by `answer()`, until the chooser shows; the chooser, or None when
    questions kept coming."""
    for _ in range(4):
        hit = s.find(lambda a: a.getRoleName() in ("alert", "file chooser"), seconds=30,
                     what="a question or the file chooser")
        if hit.getRoleName() == "file chooser":
            return hit
        title = hit.name
        s.settle(pause)
        answer()
        # The next question may bear the same title: wait for this one to go.
        for _ in deadline_loop(20, "the question %r to close" % title):
            s.check_alive()
            if not showing(hit):
                break
            time.sleep(0.2)
    return None


def answer_no_until_chooser(s):
    """Each question before the file chooser answered No."""
    answer_until_chooser(s, lambda: s.press_button("No"))


def new_scene_with_shot(s, path, start=None, before_ok=None):
    """File > New (or `start`, another way to it), the questions File > New
    asks first, the shot file and its settings dialog (`before_ok` called
    while it shows); returns the main window's title with the shot."""
    if start:
        start()
    else:
        s.menu("File", "New")
    answer_no_until_chooser(s)
    return shot_file_and_settings(s, path, before_ok)


def shot_file_and_settings(s, path, before_ok=None):
    """The open file chooser given a shot's file, then OK in the shot
    settings dialog that follows (`before_ok` called while it shows);
    returns the main window's title once it shows the shot."""
    choose_file(s, path)
    s.find(lambda a: a.getRoleName() == "frame" and a.name.startswith(path) and
           "Settings" in a.name, seconds=30, what="the shot settings")
    s.settle(0.3)
    if before_ok:
        before_ok()
    s.press_button("OK")
    # The title names the shot by its file's display name, not the whole path.
    return main_window(s, contains=os.path.basename(path))


def find_image(shot, reference_path, region, tolerance=10):
    """Where the reference image shows on the screen shot `shot` inside
    `region` (x, y, w, h): the box of pixels matching the reference's corner
    colours, or None."""
    rw, rh, rgb = image_rgb(reference_path)

    def ref(x, y):
        return tuple(rgb[3 * (y * rw + x):3 * (y * rw + x) + 3])
    tl, tr, bl, br = ref(0, 0), ref(rw - 1, 0), ref(0, rh - 1), ref(rw - 1, rh - 1)
    x0, y0, w, h = region

    def near(p, q):
        return all(abs(a - b) <= tolerance for a, b in zip(p, q))

    def near_any(points, colour):
        return any(near(shot.pixel(x, y), colour) for x, y in points if x < x0 + w and y < y0 + h)
    hits_tl = [(x, y) for y in range(y0, y0 + h, 1) for x in range(x0, x0 + w, 2)
               if near(shot.pixel(x, y), tl)]
    if not hits_tl:
        return None
    left = min(x for x, _ in hits_tl)
    top = min(y for _, y in hits_tl)
    right, bottom = left, top
    # A pixel of the corner's colour outside the picture (the time burn-in's
    # soft glyph edges, a panel's grey) is no corner: the picture's right
    # column starts with its top-right colour and its bottom row with its
    # bottom-left one.
    for y in range(top, y0 + h):
        for x in range(left, x0 + w):
            if not near(shot.pixel(x, y), br):
                continue
            if x > right and near_any([(x, top + k) for k in range(3)], tr):
                right = x
            if y > bottom and near_any([(left + k, y) for k in range(3)], bl):
                bottom = y
    if right - left < 16 or bottom - top < 16:
        return None
    return left, top, right - left + 1, bottom - top + 1


def compare_with_file(shot, box, reference_path, tolerance=24, grid=(16, 12), allowed=0.05):
    """Samples a grid over the box and the file: fails when more than
    `allowed` of the samples differ by more than `tolerance`."""
    rw, rh, rgb = image_rgb(reference_path)
    bx, by, bw, bh = box
    bad = 0
    total = 0
    for j in range(grid[1]):
        for i in range(grid[0]):
            u, v = (i + 0.5) / grid[0], (j + 0.5) / grid[1]
            fx, fy = int(u * rw), int(v * rh)
            want = tuple(rgb[3 * (fy * rw + fx):3 * (fy * rw + fx) + 3])
            got = shot.pixel(bx + int(u * bw), by + int(v * bh))
            total += 1
            if any(abs(a - b) > tolerance for a, b in zip(want, got)):
                bad += 1
    if bad > allowed * total:
        raise Failure("the camera view differs from %s at %d of %d samples" % (reference_path, bad, total))


def wait_until(s, predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.check_alive()
        if predicate():
            return
        time.sleep(0.2)
    raise Failure("timed out after %gs: %s" % (seconds, what))


CAMERA_VIEW = "Camera View"


def camera_view_shows(s, frame_file, name="camera-view"):
    """Window > Floating Camera (unless the scene opened it), then the
    camera view's image against the file: returns the box where the image
    shows."""
    # A scene saved with the camera view floating opens it again itself.
    if not s.windows(CAMERA_VIEW):
        s.settle(2)
    if not s.windows(CAMERA_VIEW):
        s.menu("Window", "Floating Camera")
    window = s.wait_window(CAMERA_VIEW)
    s.activate(window)
    # Clear of a docked panel on the left, whose buttons the scenarios use.
    s.run_xdotool("windowmove", "--sync", str(window), "320", "60")
    s.settle(1.5)
    region = camera_view_area(s)
    shot_path = s.screenshot(name)
    screen = s.grab()
    box = find_image(screen, frame_file, region)
    if box is None:
        raise Failure("the camera view does not show %s (see %s)" % (frame_file, shot_path))
    compare_with_file(screen, box, frame_file)
    return box


def camera_pane_shows(s, frame_file, seconds=30):
    """The box where the main window's camera pane shows the frame file's
    image, once it does."""
    area = view_area(s)
    for _ in deadline_loop(seconds, "the camera pane to show %s" % frame_file):
        s.check_alive()
        box = find_image(s.grab(), frame_file, area)
        if box is not None:
            return box


def camera_view_area(s):
    """The drawing area of the floating camera view, on the screen: the
    canvas a reader finds in its window."""
    frame = s.find_named("frame", CAMERA_VIEW, seconds=20)
    area = s.find(lambda a: a.getRoleName() == "canvas", frame, 20, "the camera view's drawing area")
    return extents(area)


def to_screen(box, x, y, size):
    """Image pixel (x, y) of an image of `size` shown in `box`, on screen."""
    bx, by, bw, bh = box
    return bx + (x + 0.5) * bw / size[0], by + (y + 0.5) * bh / size[1]


def to_image(box, sx, sy, size):
    bx, by, bw, bh = box
    return (sx - bx) * size[0] / bw - 0.5, (sy - by) * size[1] / bh - 0.5


def check_feature(s, box, frame, seconds=20):
    """The bright corner of the moving feature shows where frame `frame`
    has it (within `seconds`: keys just sent may still be in hand)."""
    for _ in deadline_loop(seconds, "frame %d: the camera view to show the feature where that frame has it"
                           % frame):
        s.check_alive()
        if feature_shown(s.grab(), box, frame):
            return


def overlay_pixels(s, box, x, y, radius=12):
    """How many pixels of a tracker's drawing (its red selected, green or
    cyan colours, which the shots never hold) lie within `radius` image pixels
    of image point (x, y)."""
    import shots
    screen = s.grab()
    size = (shots.WIDTH, shots.HEIGHT)
    x0, y0 = to_screen(box, x - radius, y - radius, size)
    x1, y1 = to_screen(box, x + radius, y + radius, size)
    count = 0
    for sy in range(int(y0), int(y1)):
        for sx in range(int(x0), int(x1)):
            r, g, b = screen.pixel(sx, sy)
            if (r > 180 and g < 110 and b < 110) or (r < 110 and g > 170):
                count += 1
    return count


def check_tracker_at(s, box, frame, moved_from=None, seconds=20):
    """A tracker is drawn on the feature's place in frame `frame` (and no
    longer where it started), within `seconds`: keys just sent may still be
    in hand."""
    import shots
    x, y = shots.feature_at(frame)
    end = time.monotonic() + seconds
    while True:
        s.check_alive()
        problem = None
        if overlay_pixels(s, box, x, y) < 10:
            problem = "frame %d: no tracker drawn at the feature (%g, %g)" % (frame, x, y)
        elif moved_from is not None:
            ox, oy = shots.feature_at(moved_from)
            if overlay_pixels(s, box, ox, oy, radius=6) >= 10:
                problem = "frame %d: a tracker is still drawn at frame %d's place" % (frame, moved_from)
        if problem is None:
            return
        if time.monotonic() > end:
            raise Failure(problem)
        time.sleep(0.3)


def press_tracker_create(s):
    """Window > Trackers, then the panel's Create (its ninth control)."""
    s.menu("Window", "Trackers")
    s.settle(0.5)
    controls = tracker_panel_controls(s)
    s.click_element(controls[8])
    s.settle(0.3)


def click_feature(s, box, frame=0, button=1):
    """A click on the feature's place in frame `frame` of the image shown in
    `box`."""
    import shots
    x, y = shots.feature_at(frame)
    s.click(*to_screen(box, x, y, (shots.WIDTH, shots.HEIGHT)), button=button)
    s.settle(0.5)


def create_tracker_by_click(s, box, frame=0):
    """Trackers panel's Create, then a click on the feature in the camera
    view."""
    press_tracker_create(s)
    s.activate(s.wait_window(CAMERA_VIEW))
    click_feature(s, box, frame)


def tracker_panel_controls(s):
    main = main_element(s)
    panel = s.find(lambda a: a.getRoleName() == "panel" and a.childCount > 30, main, 20,
                   "the trackers panel")
    return [panel.getChildAtIndex(i) for i in range(panel.childCount)]


def trackers_follow_feature(s, box):
    """From the first frame, a tracker drawn on the feature, and ten frames
    on, drawn where the feature has moved to."""
    s.menu("View", "Rewind")
    s.activate(s.wait_window(CAMERA_VIEW))
    s.settle(0.5)
    s.screenshot("first-frame")
    check_tracker_at(s, box, 0)
    step_frames(s, 10)
    s.settle(0.5)
    s.screenshot("frame-10")
    check_tracker_at(s, box, 10, moved_from=0)


def step_frames(s, count, key="Right"):
    """Steps the current frame with the camera view's keys."""
    s.activate(s.wait_window(CAMERA_VIEW))
    for _ in range(count):
        s.key(key)
        s.settle(0.15)


def docked_panel_controls(s, min_children, what):
    """The controls of the panel docked in the main window, in template
    order (the first panel with at least `min_children` controls)."""
    main = main_element(s)
    panel = s.find(lambda a: a.getRoleName() == "panel" and a.childCount >= min_children, main, 20, what)
    return [panel.getChildAtIndex(i) for i in range(panel.childCount)]


def feature_panel(s):
    """Window > Feature: the controls of the docked feature panel."""
    s.menu("Window", "Feature")
    s.settle(0.5)
    return docked_panel_controls(s, 16, "the feature panel")


def view_area(s):
    """The main window's view area (its panes, beside the docked panel): the
    smallest panel or canvas (a camera pane) that takes more than half the
    window each way (the window's content panel holds it, its panes are
    smaller)."""
    main = main_element(s)
    mx, my, mw, mh = extents(main)

    def large(a):
        return a.getRoleName() in ("panel", "canvas") and extents(a)[2] > mw // 2 and extents(a)[3] > mh // 2
    for _ in deadline_loop(20, "the view area"):
        areas = [extents(a) for a in find_all(main, large)]
        if areas:
            return min(areas, key=lambda e: e[2] * e[3])


def pointer_readout(s):
    """The status line's read-out of the pointer ("X: ..."), or "" when it
    shows something else."""
    main = main_element(s)
    texts = find_all(main, lambda a: a.getRoleName() == "label" and a.name.startswith("X:"))
    return texts[0].name if texts else ""


def time_bar_area(s):
    """The time bar along the bottom of the main window, as a reader finds
    it: the slider "Time Bar"."""
    main = main_element(s)
    bar = s.find(lambda a: a.getRoleName() == "slider" and a.name == "Time Bar", main, 20, "the time bar")
    return extents(bar)


def feature_frame(s, box, frames):
    """The frame among `frames` whose feature place shows the feature, or
    None."""
    import shots
    screen = s.grab()
    for f in frames:
        if feature_shown(screen, box, f):
            return f
    return None


def feature_shown(screen, box, frame):
    """All four bright quarters of the feature show where frame `frame` has
    them (a neighbouring frame's feature covers at most two of them)."""
    import shots
    cx, cy = shots.feature_at(frame)
    for dx, dy in ((4, 4), (-4, 4), (4, -4), (-4, -4)):
        sx, sy = to_screen(box, cx + dx, cy + dy, (shots.WIDTH, shots.HEIGHT))
        if any(abs(a - b) > 40 for a, b in zip(screen.pixel(int(sx), int(sy)), (240, 220, 200))):
            return False
    return True


def chooser_text(chooser):
    """The text of the file chooser's focused name field, or None."""
    import pyatspi
    from qmacc import find_in
    field = find_in(chooser, lambda a: a.getRoleName() == "text" and
                    a.getState().contains(pyatspi.STATE_FOCUSED))
    if field is None:
        return None
    t = field.queryText()
    return t.getText(0, t.characterCount)


def type_path(s, chooser, path, first_key):
    """Types the path into the chooser's name field until the field holds
    it: on a loaded machine the field's completion can swallow keys.
    `first_key` brings the field up; it is pressed only while no name field
    has the focus, since Control+L pressed again hides the location field."""
    held = None
    for attempt in range(4):
        if attempt:
            # Keys typed while another window held the focus went there.
            activate_titled(s, chooser)
        if chooser_text(chooser) is None:
            s.key(first_key)
            s.settle(0.2)
        s.key("ctrl+a")
        s.type_text(path, delay=5 + 20 * attempt)
        # A loaded program may still be taking the keys: wait for the text
        # before typing it again over keys not yet handled.
        end = time.monotonic() + 10
        while time.monotonic() < end:
            held = chooser_text(chooser)
            if held == path:
                return
            s.settle(0.3)
    raise Failure("the file chooser's name field did not take %s (it holds %r)" % (path, held))


def activate_titled(s, element):
    """Gives the keyboard focus to the window titled as the element is
    named, when there is one."""
    try:
        found = s.windows(element.name) if element.name else []
    except Exception:
        found = []
    if found:
        s.activate(found[0])


def save_scene_as(s, path):
    """File > Save on an untitled scene: the save chooser gets the path."""
    s.menu("File", "Save")
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the save chooser")
    s.settle(0.3)
    type_path(s, chooser, path, "ctrl+a")
    press_to_close(s, chooser, "Save")
    wait_until(s, lambda: os.path.exists(path), 30, "the scene file %s" % path)
    main_window(s, contains=os.path.splitext(os.path.basename(path))[0])


def save_and_reopen(s, path):
    """Save As to `path`, quit, start afresh and open the file with File >
    Open: the main window then names it."""
    save_scene_as(s, path)
    quit_program(s)
    reopen(s, path)


def reopen(s, path):
    """A fresh start that opens `path` with File > Open: the main window
    then names it."""
    s.start()
    main_window(s)
    s.settle(1.0)
    s.menu("File", "Open")
    choose_file(s, path)
    main_window(s, contains=os.path.splitext(os.path.basename(path))[0])


def popup_item(s, role, name, under=None):
    """The showing item of a popup menu (the view's own, not the menu bar's);
    a command item may be a check item."""
    roles = (role, "check menu item") if role == "menu item" else (role,)

    def hit(a):
        return a.getRoleName() in roles and a.name == name and showing(a)
    return find_in(under or s.application(), hit)


def key_column_marks(s, screen, name):
    """How many pixels of the key column (the right end) of the open popup's
    item differ from the item's background: the bridge tells no keys of a
    popup's items, so their drawn text is read off the screen."""
    for _ in deadline_loop(20, "popup item %r" % name):
        s.check_alive()
        item = popup_item(s, "menu item", name, None)
        if item is not None:
            break
    x, y, w, h = extents(item)
    background = screen.pixel(x + w - 2, y + h // 2)
    marks = 0
    for j in range(y + 2, y + h - 2):
        for i in range(x + w - 36, x + w - 4):
            if any(abs(p - q) > 40 for p, q in zip(screen.pixel(i, j), background)):
                marks += 1
    return marks


def choose_from_popup(s, *path):
    """Follows path through the open popup menu and clicks its last item."""
    here = None
    for depth, name in enumerate(path):
        last = depth == len(path) - 1
        for _ in deadline_loop(20, "popup item %r" % name):
            s.check_alive()
            item = popup_item(s, "menu item" if last else "menu", name, here)
            if item is not None:
                break
        x, y, w, h = extents(item)
        s.move(x + w // 2, y + h // 2)
        s.settle(0.3)
        if last:
            click_until_closed(s, item, x + w // 2, y + h // 2, "popup item %r" % name)
        here = item


def click_until_closed(s, item, x, y, what):
    """Clicks the item at (x, y) until its menu closes: on a loaded machine
    a click can reach a menu not yet ready for it, and input sent while it
    stays open would go to the menu, not to the window beneath. The wait
    before clicking again is long, so that a slow menu's one choice is not
    made twice."""
    for _ in range(3):
        s.click(x, y)
        if not s.still_showing(item, 5):
            s.check_alive()
            return
    raise Failure("%s was clicked three times and its menu stayed open" % what)


def steady_picture(s, box, until=None, seconds=30, still=2):
    """The screen once the picture inside box (x, y, w, h) has held still
    over `still` grabs in a row and, given until(image), once that holds of
    it: a loaded program takes its time to handle input and redraw. Past
    the deadline it returns the last grab all the same, so that the
    caller's own check tells what shows."""
    end = time.monotonic() + seconds
    last = s.grab()
    same = 0
    while True:
        s.check_alive()
        time.sleep(0.2)
        now = s.grab()
        same = same + 1 if differing(last, now, box, tolerance=0) == 0 else 0
        if same >= still and (until is None or until(now)):
            return now
        if time.monotonic() > end:
            return now
        last = now


def undo_item(s):
    """The text of Edit > Undo, read with the menu open and closed again."""
    bar = s.find(lambda a: a.getRoleName() == "menu bar", s.application(), 20, "the menu bar")
    edit = s.find(lambda a: a.getRoleName() == "menu" and a.name == "Edit", bar, 20, "the Edit menu")
    s.open_bar_menu(edit, "Edit", 20)
    for _ in deadline_loop(20, "the Edit menu's Undo item"):
        s.check_alive()
        item = find_in(edit, lambda a: a.getRoleName() == "menu item" and a.name.startswith("Undo"))
        if item is not None:
            break
    name = item.name
    s.key("Escape")
    s.settle(0.3)
    return name


def wait_undo_step(s, label, seconds=20):
    """Returns once Edit > Undo names the step `label`."""
    for _ in deadline_loop(seconds, "the undo step " + label):
        s.check_alive()
        if label in undo_item(s):
            return


def undo_item_naming(s, label, seconds=20):
    """The text of Edit > Undo once it names `label`, or as it reads at the
    deadline: a loaded program may not yet have ended the step."""
    end = time.monotonic() + seconds
    while True:
        text = undo_item(s)
        if label in text or time.monotonic() > end:
            return text
        s.settle(0.3)


def use_script_folder(s, scripts):
    """Writes the scripts ({file name: text}) into an extra script folder
    the program is started with."""
    folder = os.path.join(s.work, "extra-scripts")
    os.makedirs(folder)
    for name, text in scripts.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    s.env["QUILLMERE_SCRIPT_PATH"] = folder


def export_from_menu(s, item, target, binary=False, settings=None):
    """File > Export > item into the file target, named in the save
    chooser, and the exporter's settings dialog (titled settings) answered
    by OK; returns the file's text (bytes when binary) once written."""
    return export_through(s, ("File", "Export", item), target, binary, settings)


def export_through(s, path, target, binary=False, settings=None):
    """The export that the menu item at path starts, as export_from_menu."""
    s.menu(*path)
    chooser = s.find(lambda a: a.getRoleName() == "file chooser", seconds=30, what="the export chooser")
    s.settle(0.3)
    type_path(s, chooser, target, "ctrl+a")
    press_to_close(s, chooser, "Save")
    if settings:
        s.wait_window(settings)
        s.settle(0.5)
        s.screenshot("settings-" + settings.replace(" ", "-"))
        s.press_button("OK")
    wait_until(s, lambda: os.path.exists(target) and os.path.getsize(target) > 0, 30,
               "the exported file %s" % target)
    s.settle(0.5)
    with open(target, "rb" if binary else "r") as f:
        return f.read()


def open_image_preprocessor(s):
    """A new scene with a shot, then Shot > Image Preprocessor: its window."""
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    first_start(s)
    new_scene_with_shot(s, first)
    return open_preprocessor(s)[0]


PREPROCESSOR = "Image Preprocessor"


def open_preprocessor(s, need=0):
    """Shot > Image Preprocessor: the window and the controls of its controls
    pane (template 155) in template order; a failure when it shows fewer
    than `need`."""
    s.menu("Shot", PREPROCESSOR)
    s.wait_window(PREPROCESSOR)
    s.settle(1.0)
    holder = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == PREPROCESSOR, seconds=20,
                    what="the image preprocessor window")
    # The controls pane is a dialog inside the holder's own panel; with the
    # curve pane open the holder holds the gutter and that pane too.
    pane = holder.getChildAtIndex(0)
    while pane is not None and pane.childCount == 1:
        pane = pane.getChildAtIndex(0)
    if pane is not None and pane.childCount < 25:
        pane = next((c for c in (pane.getChildAtIndex(i) for i in range(pane.childCount))
                     if c is not None and c.childCount >= 25), pane)
    controls = [pane.getChildAtIndex(i) for i in range(pane.childCount)] if pane is not None else []
    if len(controls) < need:
        raise Failure("the controls pane shows %d controls (see %s)" % (len(controls), s.screenshot("controls")))
    return holder, controls


def accept_preprocessor(s, controls):
    """The preprocessor's OK (its controls pane's first control), then Edit >
    Undo must offer the window's one step, "Image Preprocessor"."""
    s.click_element(controls[0])
    s.wait_no_window(PREPROCESSOR)
    undo = undo_item_naming(s, PREPROCESSOR)
    if PREPROCESSOR not in undo:
        raise Failure("Edit > Undo reads %r, not the window's step %r" % (undo, PREPROCESSOR))


def graph_editor_strip_centre(s, x, y, h):
    """The screen y of the centres of a graph editor's strip buttons: the
    lowest pixel of the first button's grey face lies 13 pixels below."""
    shot = s.grab()
    face = next((py for py in range(y + h - 1, y + h - 160, -1)
                 if shot.pixel(x + 10, py) == (0x50, 0x50, 0x50)), None)
    if face is None:
        raise Failure("no button strip along the graph editor's bottom (see %s)"
                      % s.screenshot("no-strips"))
    return face - 13


def differing(a, b, box, step=4, tolerance=24):
    """How many sample pixels inside box (x, y, w, h) differ between two
    grabs by more than the tolerance in some channel."""
    x, y, w, h = box
    count = 0
    for j in range(y + 8, y + h - 8, step):
        for i in range(x + 8, x + w - 8, step):
            if any(abs(p - q) > tolerance for p, q in zip(a.pixel(i, j), b.pixel(i, j))):
                count += 1
    return count


def view_box(s, window, seconds=10):
    """The window's own area (x, y, w, h) on the screen once it reads the
    same twice half a second apart. Pictures are compared inside it, so it
    must not take in what lies round the window: xdotool's geometry shifts
    it by the window manager's frame, by an amount that changes while a
    loaded window manager is still framing the window."""
    last = s.client_geometry(window)
    for _ in deadline_loop(seconds, "the window's place to settle"):
        s.check_alive()
        time.sleep(0.5)
        now = s.client_geometry(window)
        if now == last:
            return now
        last = now


def floating_perspective(s):
    """Window > Floating Perspective, then a left click low in the view whose
    navigation question (asked once) is answered No; the view's window id
    and its own area (x, y, w, h)."""
    s.menu("Window", "Floating Perspective")
    view = s.wait_window("Perspective Window")
    s.settle(1.0)
    x, y, w, h = box = view_box(s, view)
    s.click(x + w // 2, y + int(h * 0.8))
    answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    return view, box


def box_in_perspective(s, view):
    """A box drawn with the mouse in the perspective view (window id): the
    first left click's navigation question answered No, Creation Object >
    Box from the view's menu, a drag below the horizon for the base, a move
    up for the height and a click to finish."""
    x, y, w, h = s.geometry(view)

    def at(fx, fy):
        return x + int(w * fx), y + int(h * fy)

    s.click(*at(0.5, 0.8))
    answer_alert(s, "Quillmere Perspective View", "No")
    s.settle(0.5)
    s.click(*at(0.5, 0.8), button=3)
    choose_from_popup(s, "Creation Object", "Box")
    s.settle(0.5)
    draw_box(s, *at(0.40, 0.70), *at(0.60, 0.85))


def draw_box(s, x0, y0, x1, y1):
    """With Creation Object > Box chosen: a drag from (x0, y0) to (x1, y1)
    for the base, a move up for the height and a click to finish."""
    s.drag(x0, y0, x1, y1)
    s.settle(0.3)
    s.move(x1, y1 - 30)
    s.settle(0.3)
    s.move(x1, y1 - 60)
    s.settle(0.3)
    s.click(x1, y1 - 60)
    s.settle(1.0)


def tool_message(s, item, want):
    """Runs the Script menu's item and checks that the batcher message it
    shows holds want; closes the message."""
    s.menu("Script", item)
    alert = s.find(lambda a: a.getRoleName() == "alert", seconds=30, what="the batcher message")
    s.settle(0.3)
    shown = " ".join(texts_in(alert))
    s.screenshot("message")
    if want not in shown:
        raise Failure("the message box shows %r, not %r" % (shown, want))
    s.press_button("OK")
    s.settle(0.5)


def room_bar(s):
    """The room bar's tabs, from the screen: the bar's row is where the
    current room's name shows in red near the main window's top; its tabs
    are runs of bright text columns split by gaps of 8 or more (a tab pads
    its name by 10 on each side). Returns the row, each tab's middle and
    the place of the current (red) tab among them."""
    frame = main_element(s)
    mx, my, mw, mh = extents(frame)
    screen = s.grab()
    right = min(mx + mw, mx + 1200)
    red = [(x, y) for y in range(my, my + 120) for x in range(mx, right, 2)
           if screen.pixel(x, y)[0] > 180 and max(screen.pixel(x, y)[1:]) < 90]
    if not red:
        raise Failure("no current room tab shows (see %s)" % s.screenshot("room-bar"))
    row = (min(y for _, y in red) + max(y for _, y in red)) // 2

    def inked(x):
        return any(max(screen.pixel(x, y)) > 150 for y in range(row - 5, row + 6))
    spans, start, end, gap = [], None, None, 0
    for x in range(mx, right):
        if inked(x):
            start = x if start is None else start
            end, gap = x, 0
        elif start is not None:
            gap += 1
            if gap >= 8:
                spans.append((start, end))
                start = None
    if start is not None:
        spans.append((start, end))
    # The tab whose text holds the red; a tab cut by the bar's end runs into
    # the bar's next text.
    red_x = sum(x for x, _ in red) / len(red)
    current = next((i for i, (a, b) in enumerate(spans) if a - 2 <= red_x <= b + 2), -1)
    return row, [(a + b) // 2 for a, b in spans], current


SOLVER_DIALOG = "Cranking away..."
SOLVE_FAILED = "Cancelled"


def cancel_failed_solve(s, name):
    """The solver dialog of a solve that fails (its title then reads
    "Cancelled"), screenshot as name, then cancelled until it is gone."""
    frame = s.find(lambda a: a.getRoleName() in ("dialog", "frame") and a.name in (SOLVER_DIALOG, SOLVE_FAILED),
                   seconds=60, what="the solver dialog")
    for _ in deadline_loop(60, "the solve to end"):
        s.check_alive()
        if frame.name == SOLVE_FAILED:
            break
    s.settle(0.5)
    s.screenshot(name)
    cancel = dialog_controls(frame)[1]
    for _ in deadline_loop(60, "the solver dialog to close"):
        s.check_alive()
        if not s.windows(SOLVE_FAILED):
            break
        s.click_element(cancel)
        s.settle(1.0)


def menu_item_state(s, *path):
    """(checked, enabled) of the menu bar's item along path when its menu
    opens; the menus are closed again."""
    import pyatspi
    item = s.menu(*path, click=False)
    s.settle(0.3)
    state = item.getState()
    shown = state.contains(pyatspi.STATE_CHECKED), state.contains(pyatspi.STATE_ENABLED)
    for _ in path:
        s.key("Escape")
        s.settle(0.2)
    return shown


def menu_checked(s, *path):
    """Whether the menu bar's item along path shows its check mark when its
    menu opens; the menus are closed again."""
    return menu_item_state(s, *path)[0]


def menu_checked_comes_to(s, want, *path, seconds=30):
    """The check mark of the menu bar's item along path, read until it
    shows `want` or `seconds` pass: a loaded machine can take longer than a
    menu's opening to carry a choice over to the items' states."""
    end = time.monotonic() + seconds
    while True:
        shown = menu_checked(s, *path)
        if shown == want or time.monotonic() > end:
            return shown
        s.settle(0.5)


def press_button_in(s, title, name, seconds=20):
    """Clicks the push button `name` of the top-level window `title`,
    looking in that window alone: a program busy in a script serves the
    accessibility bus between its passes only, so a walk over all of its
    windows can take most of a minute."""
    def hit(a):
        return a.getRoleName() in qmacc.BUTTON_ROLES and a.name == name
    for _ in deadline_loop(seconds, "push button %r of %r" % (name, title)):
        s.check_alive()
        app = s.application()
        for i in range(app.childCount):
            try:
                top = app.getChildAtIndex(i)
                if top is None or top.name != title:
                    continue
            except Exception:
                continue
            found = find_in(top, hit)
            if found is not None:
                s.click_element(found)
                return


def answer_autosave(s, seconds=5):
    """Answers No to the auto-save question when it comes within `seconds`
    (the first change of a scene brings it); whether it came."""
    return s.answer_autosave(seconds)


def chat_holds_focus(s, chat):
    """Whether the assistant's chat window is the active window and holds
    the keyboard focus: keys typed go wherever the focus is, and those that
    reach the main window run its commands ("p" opens the Image
    Preprocessor)."""
    active = s.run_xdotool("getactivewindow").stdout.strip()
    focus = s.run_xdotool("getwindowfocus").stdout.strip()
    return active == str(chat) and focus == str(chat)


def focus_name(s):
    """The title of the window holding the keyboard focus."""
    return s.run_xdotool("getwindowfocus", "getwindowname").stdout.strip()


def focus_chat_input(s, chat, seconds=30):
    """Clicks the chat window's input line once the chat window holds the
    keyboard focus, and returns when it still holds it after the click. On
    a loaded machine the main program can be seconds behind, so each round
    waits for it first, finds the window where it is now and activates it
    again when it lost the focus."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.sync(must=False)
        if not chat_holds_focus(s, chat):
            s.activate(chat)
            continue
        x, y, _, _ = s.client_geometry(chat)
        # The input line's middle: 7, 163, 350 x 28 dialog units at 2 x 15/8
        # pixels per unit.
        s.click(x + 14 + 350, y + 306 + 26)
        s.settle(0.3)
        if chat_holds_focus(s, chat):
            return
    raise Failure("timed out after %gs: the chat window to hold the keyboard focus (%r holds it)"
                  % (seconds, focus_name(s)))


def chat_holds_keyboard(s, chat, seconds=30):
    """Returns once the chat window holds the keyboard focus, activating it
    again when another window took it (as a person brings a window back
    by its title bar); the window gives the keyboard back to the input
    line it last had, so nothing is clicked."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        s.sync(must=False)
        if chat_holds_focus(s, chat):
            return
        s.activate(chat)
        s.settle(0.3)
    raise Failure("timed out after %gs: the chat window to hold the keyboard focus (%r holds it)"
                  % (seconds, focus_name(s)))


def type_into_chat(s, chat, text, select_all=False):
    """Types the text into the chat window's input line (over all it holds
    with `select_all`) without clicking it: the input line has the keyboard
    when the window opens and keeps it after each sentence. Fails when the
    keyboard focus left the window while it was typed. The auto-save
    question, which comes a minute after a scene's first change and holds
    the program's requests while it is up, is answered No first, and the
    input line clicked again, as a user would."""
    if s.answer_autosave(0):
        focus_chat_input(s, chat)
    chat_holds_keyboard(s, chat)
    if select_all:
        s.key("ctrl+a")
        s.settle(0.3)
    s.type_text(text)
    if not chat_holds_focus(s, chat):
        raise Failure("the keyboard focus left the chat window for %r while %r was typed" % (focus_name(s), text))


def scene_with_clicked_tracker(s):
    """From an empty user folder, a new scene of a small shot with one
    tracker made by a click in the camera view; the box where the camera
    view shows the image."""
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    first_start(s)
    new_scene_with_shot(s, first)
    box = camera_view_shows(s, first)
    create_tracker_by_click(s, box)
    check_tracker_at(s, box, 0)
    return box


# Controls of the feature panel, in its template's order.
BLIPS_ALL_FRAMES, LINK_FRAMES, PEEL_ALL = 5, 9, 11


def track_automatically(s):
    """Blips, links and peels every frame of the shot from the Feature
    panel."""
    controls = feature_panel(s)
    for step in (BLIPS_ALL_FRAMES, LINK_FRAMES, PEEL_ALL):
        s.click_element(controls[step])
        s.settle(1)
        main_window_free(s)


def main_window_free(s, seconds=60):
    """Returns once the main window has taken input for a second: a step's
    progress window holds it while the step runs and a click made then is
    lost, so the next click waits for the progress to end, as a person's
    does."""
    free = 0
    for _ in deadline_loop(seconds, "the main window to take input again"):
        s.check_alive()
        free = free + 1 if main_window_sensitive(s) else 0
        if free >= 10:
            return


def is_main_title(title):
    """Whether a window title is the main window's: it names the scene and
    the program."""
    return " - Quillmere " in title


def is_main_frame(a):
    """Whether the element is the main window's."""
    return a.getRoleName() == "frame" and is_main_title(a.name)


def main_element(s):
    """Waits for the main window's element and returns it."""
    return s.find(is_main_frame, what="the main window")


def main_frame(s):
    """The main window's element among the program's top-level ones, or None
    at once."""
    app = s.application()
    for i in range(app.childCount):
        a = app.getChildAtIndex(i)
        if a is not None and is_main_frame(a):
            return a
    return None


def main_window_sensitive(s):
    main = main_frame(s)
    return main is not None and main.getState().contains(qmacc.pyatspi.STATE_SENSITIVE)


def boxes_from_the_top_view(s):
    """A first start, a new scene with a PNG sequence, the Quad layout (F4)
    and the top view's menu set to create boxes: the view area, a function
    from fractions of it to screen points, and the point where the menu was
    opened (clear of the camera drawn near the pane's middle)."""
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    first_start(s)
    new_scene_with_shot(s, first)
    s.key("F4")
    s.settle(1.5)
    mx, my, mw, mh = view_area(s)

    def at(fx, fy):
        return mx + int(mw * fx), my + int(mh * fy)
    menu = at(0.10, 0.62)
    s.click(menu[0], menu[1], button=3)
    choose_from_popup(s, "Creation Object", "Box")
    return (mx, my, mw, mh), at, menu


def edit_shot_full_form(s):
    """Shot > Edit Shot, the settings dialog in its full form (More... pressed
    when the simplified form shows, as the factory preferences have it)."""
    s.menu("Shot", "Edit Shot")
    s.find(lambda a: a.getRoleName() == "frame" and "Settings" in a.name, seconds=30,
           what="the shot settings")
    s.settle(0.3)
    try:
        s.find(lambda a: a.getRoleName() == "push button" and a.name == "More...", seconds=3,
               what="the More button")
        s.press_button("More...")
        s.settle(0.5)
    except Failure:
        pass


# Controls of the flex panel, in its template's order.
FLEX_NEW_FLEX, FLEX_DELETE, FLEX_SOLVE, FLEX_NEW_CURVE = 0, 1, 6, 22
FLEX_PANEL_CONTROLS = 30


def add_flex_room(s):
    """Add Room from the first room tab's menu, named Flex (the factory
    rooms have none for the flex panel)."""
    bar = main_element(s)
    x, y, w, h = extents(bar)
    # The first room tab sits at the left end of the tab bar below the menus.
    s.click(x + 38, y + 27, button=3)
    choose_from_popup(s, "Add Room")
    s.wait_window("Edit Room Tab")
    s.settle(0.5)
    frame = s.find(lambda a: a.getRoleName() in ("frame", "dialog") and a.name == "Edit Room Tab", seconds=20,
                   what="the room editor")
    controls = dialog_controls(frame)
    s.click_element(controls[2])
    s.key("ctrl+a")
    s.type_text("Flex")
    s.settle(0.3)
    s.click_element(controls[0])
    s.wait_no_window("Edit Room Tab")
    s.settle(0.5)


def flex_panel(s):
    """A room named Flex added, then Window > Flexes: the controls of the
    docked flex panel."""
    add_flex_room(s)
    s.menu("Window", "Flexes")
    s.settle(1.0)
    return docked_panel_controls(s, FLEX_PANEL_CONTROLS, "the flex panel")


SOLVER_TAB = 8  # the factory rooms' ninth tab


def solve_from_solver_room(s):
    """Window > Solver, then Go!: the solve runs and its dialog closes by
    itself once it has solved; the Solver room stays."""
    s.menu("Window", "Solver")
    s.settle(2)
    go = s.find(lambda a: a.getRoleName() == "push button" and a.name == "Go!" and showing(a), seconds=20,
                what="the Solver panel's Go!")
    s.click_element(go)
    # A small solve may be over, and its dialog closed, before it is looked
    # for; the solve's changes bring the auto-save question, answered No.
    s.settle(3)
    for _ in deadline_loop(240, "the solve to end"):
        s.check_alive()
        if s.windows(SOLVE_FAILED):
            raise Failure("the solve failed (see %s)" % s.screenshot("solve-failed"))
        if not s.windows(SOLVER_DIALOG):
            break
        s.settle(1)
    answer_autosave(s)
    s.settle(1)
    s.screenshot("solved")
    if room_bar(s)[2] != SOLVER_TAB:
        raise Failure("after the solve the Solver room is left (see %s)" % s.screenshot("room-after-solve"))


# The support bar's "Parlune" button: the bar's controls carry no accessible
# names, and on the session's 1600x1000 screen the factory layout puts the
# tool bars on the row below the room tabs, with the button here.
SUPPORT_BAR_PARLUNE = (1322, 78)


def press_support_bar_parlune(s):
    """The support bar's "Parlune" button (it sends Window > Parlune's
    command)."""
    s.click(*SUPPORT_BAR_PARLUNE)



def fail_reads(s, path, first):
    """From its `first` read of `path` on, every read the program makes of
    that file answers EIO, as a failing disk or a share that drops
    answers: the program is started under strace, which injects the error
    into the read system call itself (only reads stop in strace, through
    its seccomp filter). Call before the program starts."""
    s.wrapper = ["strace", "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-P", path, "-e", "trace=read",
                 "-e", "inject=read:error=EIO:when=%d+" % first, "--"]
