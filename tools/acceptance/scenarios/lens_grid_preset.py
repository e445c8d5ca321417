"""Shot > Process Lens Grid with higher-order fitting asks for the preset's
name and file (proposed in scripts/LensGrid of the user folder), reports its
remaining error, leaves its undo step and writes the preset file."""

import os

from scenarios.lens_grid import grid_trackers, process_lens_grid
import steps


def run(s):
    grid_trackers(s)

    preset = os.path.join(s.user, "scripts", "LensGrid", "acceptance_lens.lni")
    process_lens_grid(s, "lens-grid-preset-report", preset=preset)
    steps.wait_until(s, lambda: os.path.exists(preset), 30, "the lens preset %s" % preset)
    steps.quit_program(s, save="No")
