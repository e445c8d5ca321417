"""A new user's session on a desktop of another language, run by the
scenarios locale_*: the program and the assistant it starts get the locale
in their environment, as a German, French or Turkish desktop gives it. A
script export writes its decimals in the C form; a scene made from a shot
of upper-case ".TIF" files, with a tracker clicked on it and the playback
rate set to 1.976 over the command connection, is saved and opened in a
fresh start with its tracker, its rate and its images; the assistant
answers decimals, keeps a taught decimal, and after its restart and the
program's answers it the same. A number typed into a spinner with the
desktop's decimal comma ("1,5") is taken as the number it is, and what the
locale writes otherwise ("2.500", a digit group there) is refused."""

import os
import re

import listenerclient as observer
import shots
import steps
from qmacc import Failure, run_tool
from scenarios.parlune_chat import CHAT
from scenarios.parlune_rules_kept import answers
from scenarios.keys_in_dialogs import open_dialog, tab_until, value, wait_for
from scenarios.parlune_vocabulary import say

EXPORTER = """//TAMSELX .txt Decimal Export
@[ sprintf("%g|%.3f|%e", 1.25, 2.5, 0.002) ]@
@[ sprintf("%s %s %s", 0.25 + 0.25, 3 / 4, atof("0.5") * 4) ]@
"""
EXPORTED = "1.25|2.500|2.000000e-03\n0.5 0.75 2\n"
RATE = "1.976000000000000e+00"

TAUGHT = [
    ("define half as say 0.5", r"rule\d+"),
    ("half", r"^0\.5$"),
    ("what is 1.5 plus 1", r"^2\.5$"),
    ("what is 7 divided by 2", r"^3\.5$"),
]
AFTER_RESTART = [("half", r"^0\.5$"), ("what is 0.25 plus 0.25", r"^0\.5$")]


def upper_case_tif_sequence(folder):
    """The PNG sequence of shots.py converted to "shot_NNNN.TIF" files by
    ImageMagick; the first TIF and the first PNG (the camera view's
    reference)."""
    pngs = shots.make_sequence(os.path.join(folder, "png"))
    tifs = os.path.join(folder, "tif")
    os.makedirs(tifs)
    png_dir = os.path.dirname(pngs)
    names = sorted(n for n in os.listdir(png_dir) if n.endswith(".png"))
    for k, name in enumerate(names):
        target = os.path.join(tifs, "shot_%04d.TIF" % (k + 1))
        done = run_tool(["/usr/bin/convert", os.path.join(png_dir, name), "tiff:" + target], timeout=60)
        if done.returncode != 0:
            raise Failure("convert could not write %s: %s" % (target, done.stderr))
    return os.path.join(tifs, "shot_0001.TIF"), pngs


def assistant(s, app, request, locale):
    """Window > Parlune: the chat window, once the request line, sent to
    the main program's command connection through the port and PIN the
    program gave the assistant, is answered with the rate 1.976."""
    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(2.0)
    found = []
    steps.wait_until(s, lambda: found.append(observer.own_assistant(app)) or found[-1], 30, "the assistant")
    link = observer.Observer(*observer.port_and_pin(found[-1][1]))
    try:
        reply = link.ask(request)
    finally:
        link.close()
    if reply != RATE:
        raise Failure("%r was answered %r under %s, not %s" % (request, reply, locale, RATE))
    return chat


def converse(s, chat, sentences, copy):
    """The sentences typed in the chat, then the conversation copied into
    `copy`; fails on an answer not matching its pattern."""
    for sentence, _ in sentences:
        say(s, chat, sentence)
    say(s, chat, "copy conversation `%s`" % copy)
    last = sentences[-1][0]
    steps.wait_until(s, lambda: os.path.exists(copy) and last in open(copy, errors="replace").read(), 20,
                     "the copied conversation")
    found = answers(copy)
    for sentence, pattern in sentences:
        said = " | ".join(found.get(sentence, []))
        if not re.search(pattern, said):
            raise Failure("%r was answered %r (see %s)" % (sentence, said, copy))


# Per locale: the number typed first and the value it gives, then what the
# locale writes otherwise (a digit group, a blank, a comma where the point
# is the decimal mark), which the spinner refuses, keeping that value.
TYPED_NUMBERS = {
    "de_DE.UTF-8": ("1,5", 1.5, "2.500"),
    "fr_FR.UTF-8": ("1,5", 1.5, "2 500"),
    "tr_TR.UTF-8": ("1,5", 1.5, "2.500"),
    "en_US.UTF-8": ("1.5", 1.5, "2,500"),
}


def numbers_typed_into_spinner(s, locale):
    """Edit > Edit Scene Settings, a number typed into the Near Clip spinner
    as the locale writes it and entered: the spinner reads it; then what the
    locale would read otherwise, entered: the spinner keeps its value.
    Escape leaves the settings as they were."""
    typed, wanted, refused = TYPED_NUMBERS[locale]
    frame = open_dialog(s, ("Edit", "Edit Scene Settings"), "Scene Settings")
    spinner = tab_until(s, frame, lambda a: a.getRoleName() == "spin button" and a.name == "Near Clip",
                        "the Near Clip spinner")
    s.type_text(typed)
    s.settle(0.3)
    s.key("Return")
    wait_for(s, lambda: value(spinner) == wanted,
             '"%s" typed under %s to become Near Clip\'s value (it reads %g)' % (typed, locale, value(spinner)))
    s.type_text(refused)
    s.settle(0.3)
    s.key("Return")
    s.sync()
    s.settle(1.0)
    if value(spinner) != wanted:
        raise Failure('"%s" typed under %s was taken: Near Clip reads %g, not %g (see %s)'
                      % (refused, locale, value(spinner), wanted, s.screenshot("refused-number")))
    s.key("Escape")
    s.wait_no_window("Scene Settings")


def exit_assistant(s, chat):
    say(s, chat, "exit")
    s.wait_no_window(CHAT, seconds=30)


def run_in(s, locale):
    s.use_locale(locale)
    app, program = steps.staged_copy(s)
    s.program = program
    steps.use_script_folder(s, {"decimals.tms": EXPORTER})
    first_tif, first_png = upper_case_tif_sequence(os.path.join(s.files, "shot"))
    steps.first_start(s)

    text = steps.export_from_menu(s, "Decimal Export", os.path.join(s.files, "decimals.txt"))
    if text != EXPORTED:
        raise Failure("the export under %s holds %r, not %r" % (locale, text, EXPORTED))
    numbers_typed_into_spinner(s, locale)

    steps.new_scene_with_shot(s, first_tif)
    box = steps.camera_view_shows(s, first_png)
    steps.create_tracker_by_click(s, box)
    steps.check_tracker_at(s, box, 0)

    chat = assistant(s, app, "1.976 SETPBRATE1 PBRATE", locale)
    converse(s, chat, TAUGHT, os.path.join(s.files, "taught.txt"))
    exit_assistant(s, chat)
    world = os.path.join(s.user, "parlune.xml")
    steps.wait_until(s, lambda: os.path.exists(world), 20, "the assistant's world saved at its exit")
    with open(world, errors="replace") as f:
        comma = re.search(r'wdbl="[^"]*,[^"]*"', f.read())
    if comma:
        raise Failure("the assistant's world holds %s under %s" % (comma.group(0), locale))

    scene = os.path.join(s.files, "decimals.qmf")
    steps.save_scene_as(s, scene)
    steps.quit_program(s)

    s.start(scene)
    steps.main_window(s, contains="decimals")
    box = steps.camera_view_shows(s, first_png, name="reopened")
    steps.check_tracker_at(s, box, 0)
    chat = assistant(s, app, "PBRATE", locale)
    converse(s, chat, AFTER_RESTART, os.path.join(s.files, "restarted.txt"))
    exit_assistant(s, chat)
    s.screenshot("reopened-" + locale.split(".")[0])
    steps.quit_program(s)
