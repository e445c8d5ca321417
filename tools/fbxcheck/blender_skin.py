# Builds an armature of two bones in an empty Blender, a strip mesh of six
# vertices skinned to it with painted weights, exports the scene as FBX and
# writes each vertex's normalised weight per bone as JSON
# {bone: [weight per vertex]}.
# Usage: blender -b --factory-startup --python blender_skin.py -- FBX JSON
import json
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
fbx, out = args[0], args[1]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
arm_data = bpy.data.armatures.new("Rig")
arm = bpy.data.objects.new("Rig", arm_data)
scene.collection.objects.link(arm)
bpy.context.view_layer.objects.active = arm
bpy.ops.object.mode_set(mode="EDIT")
upper = arm_data.edit_bones.new("Upper")
upper.head, upper.tail = (0, 0, 0), (0, 0, 1)
lower = arm_data.edit_bones.new("Lower")
lower.head, lower.tail = (0, 0, 1), (0, 0, 2)
lower.parent = upper
bpy.ops.object.mode_set(mode="OBJECT")
verts = [(0.2 * (k % 2), 0, 0.4 * (k // 2)) for k in range(6)]
faces = [(0, 1, 3, 2), (2, 3, 5, 4)]
mesh_data = bpy.data.meshes.new("Strip")
mesh_data.from_pydata(verts, [], faces)
mesh = bpy.data.objects.new("Strip", mesh_data)
scene.collection.objects.link(mesh)
mesh.parent = arm
mod = mesh.modifiers.new("Armature", "ARMATURE")
mod.object = arm
groups = {name: mesh.vertex_groups.new(name=name) for name in ("Upper", "Lower")}
# Painted weights; vertex 5 is the lower bone's alone, 0 the upper's.
paint = [(1.0, 0.0), (0.9, 0.3), (0.5, 0.5), (0.2, 0.6), (0.1, 0.9), (0.0, 1.0)]
for v, (u, l) in enumerate(paint):
    if u:
        groups["Upper"].add([v], u, "REPLACE")
    if l:
        groups["Lower"].add([v], l, "REPLACE")
bpy.ops.export_scene.fbx(filepath=fbx, use_selection=False, add_leaf_bones=False, bake_anim=False,
                         apply_unit_scale=False)
result = {"Upper": [], "Lower": []}
for u, l in paint:
    total = u + l
    result["Upper"].append(u / total)
    result["Lower"].append(l / total)
with open(out, "w") as f:
    json.dump(result, f)
