"""Mesh Operations > Convert to Mesh in the floating perspective view after
a tracker made by a click and never solved (no place of its own): the step
"Convert trackers to mesh" makes a mesh that still gives that tracker its
vertex, which a tool script from the Script menu counts."""

import os

import shots
import steps

TOOL = """//TAMSELT Tracker Mesh Count
t = ""
for (m in Mesh) t = sprintf("%s[%s %d]", t, m.nm, m.nVertex) end
Scene.BatcherMessage(sprintf("meshes %s", t))
"""


def run(s):
    steps.use_script_folder(s, {"trkmeshcount.tms": TOOL})
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    box = steps.camera_view_shows(s, first)
    steps.create_tracker_by_click(s, box)

    view, (x, y, w, h) = steps.floating_perspective(s)
    s.click(x + w // 2, y + int(h * 0.3), button=3)
    steps.choose_from_popup(s, "Mesh Operations", "Convert to Mesh")
    steps.wait_undo_step(s, "Convert trackers to mesh")
    s.screenshot("converted")
    steps.tool_message(s, "Tracker Mesh Count", "meshes [TrkMesh01 1]")
    steps.quit_program(s, save="No")
