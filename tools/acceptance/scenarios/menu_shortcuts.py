"""The keys of the key map shown in the menus: File > Open shows its factory
key Ctrl+O and File > New Ctrl+N; in the camera view's right-click menu
"Hand Animated" shows the camera view's key H, "Finalize", bound to no key,
shows none."""

import os

from qmacc import Failure, deadline_loop, find_in
import shots
import steps


def keys_of(item):
    """The accelerator part of a menu item's key binding ("<Control>o"),
    empty when it has none."""
    try:
        action = item.queryAction()
        binding = action.getKeyBinding(0) if action.nActions else ""
    except Exception:
        binding = ""
    # "<mnemonic>;<sequence>;<accelerator>"; GTK names Control "<Primary>".
    parts = (binding or "").split(";")
    keys = parts[2] if len(parts) > 2 else ""
    return keys.replace("<Primary>", "<Control>")


def open_menu_item(s, menu_name, item_name):
    bar = s.find(lambda a: a.getRoleName() == "menu bar", s.application(), 20, "the menu bar")
    menu = s.find(lambda a: a.getRoleName() == "menu" and a.name == menu_name, bar, 20,
                  "the %s menu" % menu_name)
    s.click_element(menu)
    for _ in deadline_loop(20, "%s > %s" % (menu_name, item_name)):
        s.check_alive()
        item = find_in(menu, lambda a: a.getRoleName() == "menu item" and a.name == item_name)
        if item is not None:
            return item


def run(s):
    first = shots.make_sequence(os.path.join(s.files, "seq"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, first)

    for name, letter in (("Open", "o"), ("New", "n")):
        got = keys_of(open_menu_item(s, "File", name))
        s.key("Escape")
        s.settle(0.3)
        if got.lower() != "<control>" + letter:
            raise Failure("File > %s shows the key %r, not Ctrl+%s" % (name, got, letter.upper()))

    box = steps.camera_view_shows(s, first)
    x, y, w, h = box
    s.click(x + w // 2, y + h // 2, button=3)
    for _ in deadline_loop(20, "the camera view's menu"):
        s.check_alive()
        if steps.popup_item(s, "menu item", "Finalize", None) is not None:
            break
    s.settle(0.5)
    screen = s.grab()
    hand = steps.key_column_marks(s, screen, "Hand Animated")
    finalize = steps.key_column_marks(s, screen, "Finalize")
    shot = s.screenshot("camera-menu")
    s.key("Escape")
    s.settle(0.3)
    if hand < 6:
        raise Failure("the camera view's Hand Animated shows no key (see %s)" % shot)
    if finalize > 0:
        raise Failure("the camera view's Finalize, bound to no key, shows one (see %s)" % shot)
    steps.quit_program(s, save="No")
