"""Every way a session ends keeps the work, and none waits for a person: a
saved scene with one change more ended by each signal whose default ends
the process (SIGHUP, a closed terminal; SIGINT and SIGQUIT, Ctrl+C and
Ctrl+\\; SIGXCPU, a processor-time limit; the real-time ones and the rest)
leaves its shut-down copy beside the file, which stays as saved, and the
program ends with status 0; started under nohup by a parent that blocked
SIGTERM, SIGHUP ends nothing and SIGTERM keeps the work; the start before them removes a temporary a killed save left
beside the scene, not one a live save holds; a save past a file size limit
(SIGXFSZ left at its default) is said as failed with its reason, leaves the
file and no temporary, and the program goes on; SIGTERM with the disk full (a file size limit below the scene's size) ends
the program with the failure said; an untitled scene with a tracker shows
the edited mark, and SIGTERM keeps it for the next start, which offers it
and opens it with its tracker; SIGTERM while the start says the user folder
cannot be used ends the run."""

import fcntl
import glob
import os
import resource
import signal

import sessionends
import shots
import steps
from qmacc import Failure, texts_in


def start_scene(s, path, **kw):
    s.start(path, **kw)
    steps.main_window(s, contains=os.path.splitext(os.path.basename(path))[0])
    s.settle(1.0)
    sessionends.change(s)


def said(s, text):
    for name in (s.out_path, s.err_path):
        with open(name, errors="replace") as f:
            if text in f.read():
                return True
    return False


def full_disk(s, path, saved):
    """SIGTERM with no room left for the scene: the program says the save
    failed and ends, asking nobody."""
    start_scene(s, path)  # SIGXFSZ left as the program sets it
    written = [os.path.getsize(p) for p in (s.out_path, s.err_path)]
    log = os.path.join(s.user, "Quillmere_error_log.txt")
    if os.path.exists(log):
        written.append(os.path.getsize(log))
    room = max(written) + 16384
    if len(saved) <= room:
        raise Failure("the scene (%d bytes) fits the room left (%d bytes): no full disk" % (len(saved), room))
    resource.prlimit(s.proc.pid, resource.RLIMIT_FSIZE, (room, resource.RLIM_INFINITY))
    s.proc.send_signal(signal.SIGTERM)
    sessionends.ends(s, "SIGTERM on a full disk")
    if not said(s, "File could not be written(3x), please re-save!"):
        raise Failure("the failed shutdown save was not said")
    copy = sessionends.shutdown_copy(path)
    if os.path.exists(copy):
        sessionends.check_kept(copy, "SIGTERM on a full disk")


# Every signal of signal(7) whose default action ends the process, but the
# faults and SIGXFSZ (a file size limit: a failed write, checked apart);
# of the real-time ones, the first, one between and the last.
END_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1, signal.SIGUSR2,
               signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGPWR, signal.SIGSTKFLT,
               signal.SIGIO, signal.SIGRTMIN, signal.SIGRTMIN + 3, signal.SIGRTMAX)


def signal_name(sig):
    if sig >= signal.SIGRTMIN:
        return "SIGRTMIN+%d" % (sig - signal.SIGRTMIN)
    return signal.Signals(sig).name


def as_nohup_with_term_blocked():
    """What `nohup` and a parent that blocked the end signals hand down."""
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})


def inherited(s, path):
    """Started under nohup (SIGHUP ignored) by a parent that blocked SIGTERM
    and SIGINT: the terminal's hang-up ends nothing, and SIGTERM keeps the
    work."""
    copy = sessionends.shutdown_copy(path)
    start_scene(s, path, preexec_fn=as_nohup_with_term_blocked)
    s.proc.send_signal(signal.SIGHUP)
    s.settle(2.0)
    if not s.running():
        raise Failure("SIGHUP ended a program started with it ignored, as nohup starts it")
    if os.path.exists(copy):
        raise Failure("SIGHUP, inherited ignored, kept a shut-down copy as at an end")
    s.proc.send_signal(signal.SIGTERM)
    sessionends.ends(s, "SIGTERM inherited blocked")
    sessionends.check_kept(copy, "SIGTERM inherited blocked")
    os.remove(copy)


def temporaries(path):
    """The temporaries of saves of `path` beside it."""
    return glob.glob(os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".*.tmp-*"))


def size_limit_save(s, path, saved):
    """File > Save past a file size limit, with SIGXFSZ at its default (the
    program's own): the failure is said with the system's reason, the file
    stays as saved, no temporary is left and the program goes on; with the
    limit lifted, SIGTERM keeps the change."""
    start_scene(s, path)
    written = [os.path.getsize(p) for p in (s.out_path, s.err_path)]
    room = max(written) + 16384
    if len(saved) <= room:
        raise Failure("the scene (%d bytes) fits the room left (%d bytes): no limit met" % (len(saved), room))
    resource.prlimit(s.proc.pid, resource.RLIMIT_FSIZE, (room, resource.RLIM_INFINITY))
    s.menu("File", "Save")
    steps.dismiss_alert(s, "File too large", what="the failed save's message", seconds=60)
    if not s.running():
        raise Failure("the program ended at a save past the file size limit")
    if sessionends.read(path) != saved:
        raise Failure("the failed save wrote over the scene file")
    if temporaries(path):
        raise Failure("the failed save left %s" % temporaries(path))
    resource.prlimit(s.proc.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    steps.main_window(s, title_prefix="*")
    s.proc.send_signal(signal.SIGTERM)
    sessionends.ends(s, "SIGTERM after the failed save")
    sessionends.check_kept(sessionends.shutdown_copy(path), "SIGTERM after the failed save")
    os.remove(sessionends.shutdown_copy(path))


def name_hash(name):
    """The hash a save's temporary carries of its file's name (FNV-1a)."""
    h = 2166136261
    for c in name.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return "%08x" % h


def left_temporaries(s, path):
    """A temporary a killed save left beside the scene (the saver's own, 0600,
    named by its file's hash), one a live save holds (its lock taken here),
    and a user's file that only looks like one, before a start: the first is
    gone once the main window shows, the others stay."""
    folder, base = os.path.dirname(path), os.path.basename(path)
    stem = os.path.join(folder, "." + base + "." + name_hash(base) + ".tmp-")
    for name in (stem + "Killed", stem + "InSave"):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, b"cut short")
        os.close(fd)
    held = open(stem + "InSave", "r+b")
    fcntl.flock(held, fcntl.LOCK_EX)
    alike = os.path.join(folder, ".notes.0a1b2c3d.tmp-abcdef")
    with open(alike, "wb") as f:
        f.write(b"the user's")
    return stem + "Killed", held, alike


def untitled(s, first):
    s.start()
    steps.main_window(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)
    steps.main_window(s, title_prefix="*untitled")
    s.proc.send_signal(signal.SIGTERM)
    sessionends.ends(s, "SIGTERM with an untitled scene")
    kept = os.path.join(s.user, "untitledSystemShutDown.qmf")
    sessionends.check_kept(kept, "SIGTERM with an untitled scene")
    s.start()
    steps.answer_alert(s, "Quillmere Crash Recovery of untitledSystemShutDown.qmf", "Yes", seconds=30)
    steps.main_window(s, contains="untitledSystemShutDown")
    box = steps.camera_view_shows(s, first, name="recovered")
    steps.check_tracker_at(s, box, 0)
    steps.quit_program(s)


def folder_message(s):
    """SIGTERM while the start says the user folder cannot be used."""
    own = s.env["QUILLMERE_USER_FOLDER"]
    s.env["QUILLMERE_USER_FOLDER"] = "/proc/quillmere-no-such/user"
    try:
        s.start()
        s.find(lambda a: a.getRoleName() == "alert" and "cannot be used" in " ".join(texts_in(a)), seconds=30,
               what="the user folder's message")
        s.settle(0.5)
        s.proc.send_signal(signal.SIGTERM)
        sessionends.ends(s, "SIGTERM at the user folder's message", seconds=20)
    finally:
        s.env["QUILLMERE_USER_FOLDER"] = own


def run(s):
    path = sessionends.saved_scene(s, "ends.qmf")
    steps.quit_program(s)
    saved = sessionends.read(path)
    killed, held, alike = left_temporaries(s, path)
    for sig in END_SIGNALS:
        what = signal_name(sig)
        copy = sessionends.shutdown_copy(path)
        if os.path.exists(copy):
            os.remove(copy)
        start_scene(s, path)
        if killed:
            if os.path.exists(killed):
                raise Failure("the start left %s, a killed save's temporary" % killed)
            if not os.path.exists(held.name):
                raise Failure("the start removed %s, which a save holds" % held.name)
            if not os.path.exists(alike):
                raise Failure("the start removed %s, a user's file that looks like a temporary" % alike)
            held.close()
            os.remove(held.name)
            os.remove(alike)
            killed = None
        s.proc.send_signal(sig)
        sessionends.ends(s, what)
        sessionends.check_kept(copy, what)
        if sessionends.read(path) != saved:
            raise Failure("%s: the scene file was written over" % what)
    os.remove(sessionends.shutdown_copy(path))
    inherited(s, path)
    size_limit_save(s, path, saved)
    full_disk(s, path, saved)
    untitled(s, shots.make_sequence(os.path.join(s.files, "seq")))
    folder_message(s)
