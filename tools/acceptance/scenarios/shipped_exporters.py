"""The exporters that ship, from an empty user folder and no script folder
of our own: File > Export lists "Filmbox FBX", "Alembic" and "Camera Path
and Points (text)"; each asks for its file, shows its settings dialog and
writes its file. Blender imports the FBX with the camera's focal length,
film back and positions that the text export gives, the Alembic archive
holds the camera, and File > Export Again writes the last export once more
without asking."""

import os

import exportcheck
import shots
import steps
from qmacc import Failure


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)

    text, camera, frames = exportcheck.export_text(s, os.path.join(s.files, "path.txt"))
    if len(frames) < 3:
        raise Failure("the text export holds %d frames: %r" % (len(frames), text))
    three = [frames[0], frames[len(frames) // 2], frames[-1]]
    abc = exportcheck.export_fbx_and_alembic(s, "scene", camera, three)

    # Export Again repeats the Alembic export into its file, asking nothing.
    os.remove(abc)
    s.menu("File", "Export Again")
    steps.wait_until(s, lambda: os.path.exists(abc) and os.path.getsize(abc) > 0, 30, "the archive again")
    if s.windows("Alembic") or s.windows("Export File Name"):
        raise Failure("Export Again asked for a file or settings")
    s.screenshot("exported")
    steps.quit_program(s, save="No")
