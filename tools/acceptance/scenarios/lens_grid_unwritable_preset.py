"""Shot > Process Lens Grid with higher-order fitting and a preset file
that cannot be written (a folder no file can be made in): the analysis
still reports its remaining error, says beside it that the preset was not
written, and leaves its undo step."""

from scenarios.lens_grid import grid_trackers, process_lens_grid
import steps


def run(s):
    grid_trackers(s)

    # No file can be made in /proc, whoever runs the program.
    preset = "/proc/acceptance_lens.lni"
    process_lens_grid(s, "lens-grid-unwritable-report", preset=preset,
                      says="The lens preset was not written")
    steps.quit_program(s, save="No")
