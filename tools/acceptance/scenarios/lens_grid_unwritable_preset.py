"""Shot > Process Lens Grid with higher-order fitting and a preset file
that cannot be written (a folder no file can be made in): the analysis
still reports its remaining error, says beside it that the preset was not
written, and leaves its undo step."""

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

    # No file can be made in /proc, whoever runs the program.
    preset = "/proc/acceptance_lens.lni"
    process_lens_grid(s, "lens-grid-unwritable-report", preset=preset,
                      says="The lens preset was not written")
    steps.quit_program(s, save="No")
