"""Window > Texture Panel opens the Texture Control Panel; with no mesh
selected, ticking "Run all after solve" is one undo step named "Change
auto-run texture at solve setting"; the same menu item closes the panel.
Window > Vertex Cache Control Panel then opens the vertex-cache dialog,
whose "Set file" button shows while no mesh is selected, and closes it the
same way."""

import os

import shots
import steps

TEXTURE = "Texture Control Panel"
VERTEX_CACHE = "Vertex Cache"


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)
    s.menu("Window", "Texture Panel")
    s.wait_window(TEXTURE, seconds=30)
    auto = s.find_named("check box", "Run all after solve", seconds=30)
    s.screenshot("texture-panel")
    s.click_element(auto)
    steps.wait_undo_step(s, "Change auto-run texture at solve setting")
    s.screenshot("texture-panel-autorun")
    s.menu("Window", "Texture Panel")
    s.wait_no_window(TEXTURE)
    s.menu("Window", "Vertex Cache Control Panel")
    s.wait_window(VERTEX_CACHE, seconds=30)
    s.find_named("push button", "Set file", seconds=30)
    s.screenshot("vertex-cache")
    s.menu("Window", "Vertex Cache Control Panel")
    s.wait_no_window(VERTEX_CACHE)
    steps.quit_program(s, save="No")
