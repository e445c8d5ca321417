"""A new user's match-move, from an empty user folder: a shot of a camera
trucking and panning past a field of spots is tracked automatically from
the Feature panel (blips, link, peel), solved with the Solver room's Go!
(which leaves the user in the Solver room), and exported through the
shipped exporters: the text export holds a moving solved path and the
spots' points, Blender imports the FBX with the same focal length, film
back and camera positions at three frames, and the Alembic archive holds
the camera."""

import os

import exportcheck
import shots
import steps
from qmacc import Failure

def run(s):
    first = shots.make_field_sequence(os.path.join(s.files, "field"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    steps.track_automatically(s)
    s.screenshot("tracked")
    steps.solve_from_solver_room(s)

    text, camera, frames = exportcheck.export_text(s, os.path.join(s.files, "solve.txt"))
    if len(frames) != shots.FIELD_FRAMES:
        raise Failure("the text export holds %d frames: %r" % (len(frames), text[:2000]))
    start, end = camera["rows"][frames[0]][:3], camera["rows"][frames[-1]][:3]
    travel = sum((a - b) ** 2 for a, b in zip(start, end)) ** 0.5
    if travel < 1e-3:
        raise Failure("the solved camera does not move: %r" % text[:2000])
    points = int(text.split("\npoints ", 1)[1].split()[0]) if "\npoints " in text else 0
    if points < 10:
        raise Failure("the text export holds %d solved points" % points)
    exportcheck.export_fbx_and_alembic(s, "solve", camera, [frames[0], frames[len(frames) // 2], frames[-1]])
    s.screenshot("exported")
    steps.quit_program(s, save="No")
