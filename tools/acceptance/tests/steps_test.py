"""The acceptance run's picture finder on made-up screens: the camera view's
picture is found by its corner colours, and a pixel of the bottom-right
colour outside the picture (the time burn-in's soft glyph edges) must not
stretch the box."""

import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import qmacc  # noqa: E402
from qmacc import Failure, Image, write_png  # noqa: E402
import steps  # noqa: E402

# A 16 x 12 ramp like the scenarios' shots: dark blue on the left, olive on
# the right, the same down every column.
REF_W, REF_H = 16, 12
FIELD = (44, 44, 44)
SCREEN_W, SCREEN_H = 120, 80
# The picture drawn twice its size with its top-left corner here.
PIC_X, PIC_Y, ZOOM = 10, 6, 2


def ramp(x, y):
    v = 40 + (x * 40) // REF_W
    return (v, v, 60)


def screen(strays):
    rgb = bytearray()
    for y in range(SCREEN_H):
        for x in range(SCREEN_W):
            u, v = (x - PIC_X) // ZOOM, (y - PIC_Y) // ZOOM
            if (x, y) in strays:
                rgb += bytes(strays[(x, y)])
            elif 0 <= u < REF_W and 0 <= v < REF_H and x >= PIC_X and y >= PIC_Y:
                rgb += bytes(ramp(u, v))
            else:
                rgb += bytes(FIELD)
    return Image(SCREEN_W, SCREEN_H, bytes(rgb))


class FindImage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.ref = os.path.join(cls.dir.name, "ref.png")
        write_png(cls.ref, REF_W, REF_H, ramp)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_box_is_the_picture_whatever_greys_lie_around_it(self):
        grey = (70, 70, 70)  # within the finder's tolerance of the olive corner
        below, right = PIC_Y + ZOOM * REF_H + 20, PIC_X + ZOOM * REF_W + 40
        cases = [
            ("picture alone", {}),
            ("a glyph edge to the right, level with the picture", {(right, PIC_Y + 10): grey}),
            ("a glyph edge below and to the right", {(right, below): grey, (right + 3, below + 2): grey}),
            ("a glyph edge below the picture", {(PIC_X + 20, below): grey}),
        ]
        want = (PIC_X, PIC_Y, ZOOM * REF_W, ZOOM * REF_H)
        for name, strays in cases:
            with self.subTest(name):
                box = steps.find_image(screen(strays), self.ref, (0, 0, SCREEN_W, SCREEN_H))
                self.assertEqual(box, want)
                steps.compare_with_file(screen(strays), box, self.ref)

    def test_no_picture_gives_none(self):
        blank = Image(SCREEN_W, SCREEN_H, bytes(FIELD) * (SCREEN_W * SCREEN_H))
        self.assertIsNone(steps.find_image(blank, self.ref, (0, 0, SCREEN_W, SCREEN_H)))


def flat(value, w=24, h=24):
    return Image(w, h, bytes([value, value, value]) * (w * h))


class FakeClock:
    """time.monotonic and time.sleep on a clock that moves only by sleeps,
    so that a deadline passes at once and no test waits."""
    def __init__(self):
        self.now = 0.0

    def monotonic(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds

    def patch(self):
        return mock.patch.multiple(steps.time, monotonic=self.monotonic, sleep=self.sleep)


class FakeSession:
    """Grabs, clicks and menus of a program that answers as scripted."""
    def __init__(self, grabs=(), open_after_clicks=0):
        self.grabs = list(grabs)
        self.taken = 0
        self.clicks = 0
        self.open_after_clicks = open_after_clicks

    def grab(self):
        self.taken += 1
        return self.grabs[min(self.taken, len(self.grabs)) - 1]

    def check_alive(self):
        pass

    def settle(self, seconds=0.5):
        steps.time.sleep(seconds)

    def click(self, x, y, button=1):
        self.clicks += 1

    def still_showing(self, item, seconds):
        steps.time.sleep(seconds)
        return self.clicks < self.open_after_clicks


class SteadyPicture(unittest.TestCase):
    BOX = (0, 0, 24, 24)
    OLD, MID, NEW = flat(40), flat(90), flat(200)

    def differs_from_old(self, image):
        return steps.differing(self.OLD, image, self.BOX) > 0

    def test_the_picture_returned_is_the_one_the_program_ends_on(self):
        cases = [
            # A redraw in progress is no answer; the picture it ends on is.
            ("mid-redraw", [self.OLD, self.MID, self.NEW, self.NEW, self.NEW, self.OLD], None, self.NEW),
            # An input not handled yet leaves the old picture steady for a
            # while: it is waited past while the condition fails.
            ("slow to handle", [self.OLD] * 6 + [self.MID, self.NEW, self.NEW, self.NEW], "changed", self.NEW),
            # A changed but unsteady picture is waited past too.
            ("flickering", [self.OLD, self.MID, self.NEW, self.MID, self.NEW, self.NEW, self.NEW], "changed",
             self.NEW),
        ]
        for name, grabs, until, want in cases:
            with self.subTest(name), FakeClock().patch():
                s = FakeSession(grabs)
                got = steps.steady_picture(s, self.BOX, self.differs_from_old if until else None)
                self.assertIs(got, want)

    def test_past_the_deadline_the_last_grab_is_returned(self):
        clock = FakeClock()
        with clock.patch():
            s = FakeSession([self.OLD])
            got = steps.steady_picture(s, self.BOX, self.differs_from_old, seconds=5)
        self.assertIs(got, self.OLD)
        self.assertGreaterEqual(clock.now, 5)
        self.assertLess(clock.now, 6)


class ClickUntilClosed(unittest.TestCase):
    def test_the_item_is_clicked_again_only_while_its_menu_stays_open(self):
        for clicks_taken, want in ((0, 1), (1, 1), (2, 2), (3, 3)):
            with self.subTest(open_until_click=clicks_taken), FakeClock().patch():
                s = FakeSession(open_after_clicks=clicks_taken)
                steps.click_until_closed(s, None, 5, 5, "item")
                self.assertEqual(s.clicks, want)

    def test_a_menu_that_never_closes_fails(self):
        with FakeClock().patch():
            s = FakeSession(open_after_clicks=99)
            with self.assertRaises(Failure):
                steps.click_until_closed(s, None, 5, 5, "item")
            self.assertEqual(s.clicks, 3)


class UndoItemNaming(unittest.TestCase):
    def test_the_text_is_read_until_it_names_the_step_or_the_deadline(self):
        cases = [
            ("named at once", ["Undo Alpha paint stroke"], "Undo Alpha paint stroke", 1),
            ("named later", ["Undo Scale from edge", "Undo Scale from edge", "Undo Alpha paint stroke"],
             "Undo Alpha paint stroke", 3),
            ("never named", ["Undo Scale from edge"] * 500, "Undo Scale from edge", None),
        ]
        for name, texts, want, reads in cases:
            with self.subTest(name), FakeClock().patch():
                read = iter(texts)
                with mock.patch.object(steps, "undo_item", lambda s: next(read)):
                    got = steps.undo_item_naming(FakeSession(), "Alpha paint stroke", seconds=10)
                self.assertEqual(got, want)
                if reads is not None:
                    self.assertEqual(len(texts) - len(list(read)), reads)


class Sync(unittest.TestCase):
    """Session.sync against a program whose bus calls time out a number of
    times before it answers."""

    def session(self, timeouts, running=True):
        s = object.__new__(qmacc.Session)
        s.check_alive = lambda: None
        s.running = lambda: running
        s.calls = 0
        s.app = None

        class App:
            def getAttributes(app):
                s.calls += 1
                steps.time.sleep(25)  # the bus's own call time-out
                if s.calls <= timeouts:
                    raise RuntimeError("timed out")
                return []
        s.application = lambda seconds=30: App()
        return s

    def test_it_asks_again_until_the_program_answers_or_the_deadline(self):
        cases = [
            # (time-outs before the answer, must, calls wanted, fails)
            (0, True, 1, False),
            (2, True, 3, False),
            (9, True, 3, True),
            (9, False, 3, False),
        ]
        for timeouts, must, calls, fails in cases:
            with self.subTest(timeouts=timeouts, must=must), FakeClock().patch():
                s = self.session(timeouts)
                if fails:
                    with self.assertRaises(Failure):
                        s.sync(seconds=60, must=must)
                else:
                    s.sync(seconds=60, must=must)
                self.assertEqual(s.calls, calls)

    def test_a_program_that_has_ended_is_not_asked(self):
        with FakeClock().patch():
            s = self.session(0, running=False)
            s.sync()
        self.assertEqual(s.calls, 0)


class GtkComplaints(unittest.TestCase):
    """The program's output is failed on any library's criticals and on
    GTK's warnings, not on its other messages or on text that only names
    them."""

    def test_only_gtk_reports_count(self):
        critical = ("(quillmere:4711): Gtk-CRITICAL **: 14:02:11.519: gtk_box_gadget_distribute: "
                    "assertion 'size >= 0' failed in GtkScrollbar")
        warning = "(quillmere:4711): Gtk-WARNING **: 14:02:11.520: no trigger event for menu popup"
        atk = ("(quillmere:4711): Atk-CRITICAL **: 14:02:11.521: atk_state_set_contains_state: "
               "assertion 'ATK_IS_STATE_SET (set)' failed")
        unref = ("(quillmere:4711): GLib-GObject-CRITICAL **: 14:02:11.522: g_object_unref: "
                 "assertion 'G_IS_OBJECT (object)' failed")
        cases = [
            ("", None),
            ("Started scanning.\n", None),
            ("(quillmere:4711): Gdk-DEBUG: a note\n", None),
            ("(quillmere:4711): GLib-GIO-WARNING **: 14:02:11.519: dbus gone\n", None),
            ("the log names Gtk-CRITICAL in a sentence\n", None),
            ("before\n" + critical + "\nafter\n", critical),
            (atk + "\n", atk),
            ("(quillmere:4711): Gdk-DEBUG: x\n" + unref + "\n", unref),
            ("** (quillmere:4711): CRITICAL **: 14:02:11.600: no domain\n",
             "** (quillmere:4711): CRITICAL **: 14:02:11.600: no domain"),
            (warning + "\n" + critical + "\n", warning),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(qmacc.gtk_complaint(text), want)


if __name__ == "__main__":
    unittest.main()
