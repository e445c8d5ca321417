# Builds a small scene in an empty Blender (a moving camera, a keyed empty
# with a child of its own rotation order, a point light and a sun), exports
# it as FBX and writes every object's world matrix at frames 1 to 12 as JSON
# {object: [[16 numbers, row by row] per frame], "@fov": horizontal angle}.
# Usage: blender -b --factory-startup --python blender_scene.py -- FBX JSON
import bpy, json, sys, math
args = sys.argv[sys.argv.index("--") + 1:]
fbx, out = args[0], args[1]
bpy.ops.wm.read_factory_settings(use_empty=True)
sc = bpy.context.scene
sc.frame_start, sc.frame_end = 1, 12
sc.render.fps = 24
cam_data = bpy.data.cameras.new("CamData")
cam = bpy.data.objects.new("Cam", cam_data)
sc.collection.objects.link(cam)
cam_data.sensor_fit = 'HORIZONTAL'
cam_data.lens = 35
for f in (1, 12):
    cam.location = (f * 0.5, -10 + f, 2 + 0.1 * f)
    cam.rotation_euler = (math.radians(80 + f), math.radians(5 * f), math.radians(30 + 3 * f))
    cam.keyframe_insert("location", frame=f)
    cam.keyframe_insert("rotation_euler", frame=f)
e1 = bpy.data.objects.new("Parent", None)
sc.collection.objects.link(e1)
e2 = bpy.data.objects.new("Child", None)
sc.collection.objects.link(e2)
e2.parent = e1
e1.location = (1, 2, 3)
e1.rotation_euler = (0.3, -0.2, 0.9)
e2.location = (0, 0, 1.5)
e2.rotation_mode = 'ZXY'
e2.rotation_euler = (0.4, 0.5, -0.6)
for f in (1, 12):
    e1.location = (1 + f * 0.2, 2, 3)
    e1.keyframe_insert("location", frame=f)
light = bpy.data.lights.new("Bulb", 'POINT')
lo = bpy.data.objects.new("Bulb", light)
sc.collection.objects.link(lo)
lo.location = (4, 5, 6)
sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", 'SUN'))
sc.collection.objects.link(sun)
sun.rotation_euler = (0.5, 0.2, 0.1)
# One stack for the whole scene, in Blender's units.
bpy.ops.export_scene.fbx(filepath=fbx, use_selection=False, bake_anim=True, add_leaf_bones=False,
                         apply_unit_scale=False, bake_anim_use_all_actions=False,
                         bake_anim_use_nla_strips=False)
res = {}
for f in range(1, 13):
    sc.frame_set(f)
    for o in sc.objects:
        m = o.matrix_world
        res.setdefault(o.name, []).append([m[r][c] for r in range(4) for c in range(4)])
res["@fov"] = cam_data.angle_x
json.dump(res, open(out, "w"))
