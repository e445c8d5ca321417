# Imports FBX files into an empty Blender scene one after another and
# writes the world matrix of every object at each asked frame, as JSON
# {path: {object: [[16 numbers, row by row] per frame]}}, and the meshes'
# materials as {path: {"@materials": {object: [[name, r, g, b, a]...]}}} and
# the lights as {path: {"@lights": {object: [type, r, g, b]}}} and the
# cameras' lenses as {path: {"@cameras": {object: [focal length, sensor
# width, sensor height]}}} (millimetres).
# Usage: blender -b --factory-startup --python blender_matrices.py -- OUT FIRST LAST FILE...
import json
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
out_path, first, last, files = args[0], int(args[1]), int(args[2]), args[3:]
result = {}
for path in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    # Scale 100 undoes the importer's centimetre to metre step, and offset 0
    # keeps the file's frame numbers.
    bpy.ops.import_scene.fbx(filepath=path, global_scale=100.0, anim_offset=0.0)
    scene = bpy.context.scene
    objects = {}
    for f in range(first, last + 1):
        scene.frame_set(f)
        for obj in scene.objects:
            m = obj.matrix_world
            objects.setdefault(obj.name, []).append([m[r][c] for r in range(4) for c in range(4)])
    materials = {}
    for obj in scene.objects:
        if obj.type == "MESH":
            materials[obj.name] = [[m.name] + list(m.diffuse_color) for m in obj.data.materials]
    objects["@materials"] = materials
    objects["@lights"] = {obj.name: [obj.data.type] + list(obj.data.color)
                          for obj in scene.objects if obj.type == "LIGHT"}
    objects["@cameras"] = {obj.name: [obj.data.lens, obj.data.sensor_width, obj.data.sensor_height]
                           for obj in scene.objects if obj.type == "CAMERA"}
    result[path] = objects
with open(out_path, "w") as f:
    json.dump(result, f)
