"""The acceptance run's picture finder on made-up screens: the camera view's
picture is found by its corner colours, and a pixel of the bottom-right
colour outside the picture (the time burn-in's soft glyph edges) must not
stretch the box."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from qmacc import Image, write_png  # noqa: E402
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


if __name__ == "__main__":
    unittest.main()
