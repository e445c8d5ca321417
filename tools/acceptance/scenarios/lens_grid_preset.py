"""Shot > Process Lens Grid with higher-order fitting asks for the preset's
name and file (proposed in scripts/LensGrid of the user folder), reports its
remaining error, leaves its undo step and writes the preset file."""

import os

from scenarios.lens_grid import answer, make_grid_sequence, process_lens_grid, wait_undo
import steps


def run(s):
    first = make_grid_sequence(os.path.join(s.files, "grid"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)

    s.menu("Shot", "Create Lens Grid Trackers")
    answer(s, "No")  # a grid of dots
    wait_undo(s, "Create lens grid trackers")

    preset = os.path.join(s.user, "scripts", "LensGrid", "acceptance_lens.lni")
    process_lens_grid(s, "lens-grid-preset-report", preset=preset)
    steps.wait_until(s, lambda: os.path.exists(preset), 30, "the lens preset %s" % preset)
    steps.quit_program(s, save="No")
