# Renders the two-box arm rig the GeoH tracking tests follow: an upper arm
# (the root) and a forearm hinged at (4, 0, 0) of the upper arm, both boxes
# with a grey noise texture fixed to the box, seen by a camera at the origin
# looking down -z (the arm turned to show three faces of each box): 40
# frames of 320 x 240 grey PNGs, and rig.json with the truth: channel
# values, world matrices (single precision, as the renderer keeps them),
# box corners in the world and their projections.
#
# Run once from this folder:
#   blender -b --factory-startup --python render_rig.py
# Channels are (tx, ty, tz, rx, ry, rz); rotations apply about y, then x,
# then z, which is the 'YXZ' Euler order here.
import json
import math
import os

import bpy
from bpy_extras.object_utils import world_to_camera_view

HERE = os.path.dirname(os.path.abspath(__file__))
FRAMES = 40
WIDTH, HEIGHT = 320, 240
FOV = math.radians(50)  # horizontal
ELBOW = (4.0, 0.0, 0.0)
UPPER = ((0.2, -0.8, -0.8), (3.8, 0.8, 0.8))
FORE = ((0.2, -0.7, -0.7), (3.6, 0.7, 0.7))


def root_channels(f):
    t = f / (FRAMES - 1)
    s = math.sin(math.pi * t)
    return [-3.6 + 0.5 * t, 0.3 * s, -12.0 + 0.6 * t, 0.5 + 0.06 * s, 0.35 + 0.08 * t, 0.07 * t]


def fore_channels(f):
    t = f / (FRAMES - 1)
    return [0.0, 0.0, 0.0, 0.03 * t, 0.06 * math.sin(math.pi * t), 0.2 * t]


def box(lo, hi):
    v = [(x, y, z) for z in (lo[2], hi[2]) for y in (lo[1], hi[1]) for x in (lo[0], hi[0])]
    # Outward faces, counter-clockwise seen from outside.
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    tris = []
    for a, b, c, d in quads:
        tris += [(a, b, c), (a, c, d)]
    return v, tris


def noise_material(name, seed):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nt = m.node_tree
    for n in list(nt.nodes):
        nt.nodes.remove(n)
    coord = nt.nodes.new("ShaderNodeTexCoord")
    shift = nt.nodes.new("ShaderNodeVectorMath")
    shift.operation = "ADD"
    shift.inputs[1].default_value = (seed, 2 * seed, 3 * seed)
    noise = nt.nodes.new("ShaderNodeTexNoise")
    noise.inputs["Scale"].default_value = 2.5
    noise.inputs["Detail"].default_value = 3.0
    noise.inputs["Roughness"].default_value = 0.55
    ramp = nt.nodes.new("ShaderNodeValToRGB")
    ramp.color_ramp.elements[0].position = 0.3
    ramp.color_ramp.elements[1].position = 0.7
    emit = nt.nodes.new("ShaderNodeEmission")
    out = nt.nodes.new("ShaderNodeOutputMaterial")
    nt.links.new(coord.outputs["Object"], shift.inputs[0])
    nt.links.new(shift.outputs["Vector"], noise.inputs["Vector"])
    nt.links.new(noise.outputs["Fac"], ramp.inputs["Fac"])
    nt.links.new(ramp.outputs["Color"], emit.inputs["Color"])
    nt.links.new(emit.outputs["Emission"], out.inputs["Surface"])
    return m


def box_object(name, lo, hi, seed, parent=None):
    v, tris = box(lo, hi)
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(v, [], tris)
    mesh.update()
    ob = bpy.data.objects.new(name, mesh)
    ob.data.materials.append(noise_material(name + "Noise", seed))
    ob.rotation_mode = "YXZ"
    bpy.context.scene.collection.objects.link(ob)
    if parent:
        ob.parent = parent
    return ob, v, tris


def main():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 64
    scene.cycles.use_denoising = False
    scene.cycles.max_bounces = 0
    scene.render.resolution_x, scene.render.resolution_y = WIDTH, HEIGHT
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "BW"
    scene.render.image_settings.color_depth = "8"
    scene.render.image_settings.compression = 100
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.frame_start, scene.frame_end = 0, FRAMES - 1
    world = bpy.data.worlds.new("Backdrop")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs[0].default_value = (0.05, 0.05, 0.05, 1)
    scene.world = world

    cam_data = bpy.data.cameras.new("Camera")
    cam_data.sensor_fit = "HORIZONTAL"
    cam_data.angle = FOV
    cam_data.clip_start = 0.1
    cam = bpy.data.objects.new("Camera", cam_data)
    scene.collection.objects.link(cam)
    scene.camera = cam

    upper, uv, ut = box_object("UpperArm", *UPPER, seed=0.0)
    fore, fv, ft = box_object("Forearm", *FORE, seed=17.0, parent=upper)
    fore.matrix_parent_inverse.identity()

    truth = {"width": WIDTH, "height": HEIGHT, "fov": FOV, "frames": FRAMES, "elbow": list(ELBOW),
             "upper": {"vertices": [list(p) for p in uv], "faces": [list(t) for t in ut]},
             "forearm": {"vertices": [list(p) for p in fv], "faces": [list(t) for t in ft]},
             "frame": []}
    for f in range(FRAMES):
        r, c = root_channels(f), fore_channels(f)
        upper.location = r[0:3]
        upper.rotation_euler = r[3:6]
        fore.location = [ELBOW[i] + c[i] for i in range(3)]
        fore.rotation_euler = c[3:6]
        scene.frame_set(f)
        bpy.context.view_layer.update()
        rec = {"root": r, "forearm": c}
        for key, ob, verts in (("upper", upper, uv), ("fore", fore, fv)):
            mw = ob.matrix_world
            rec[key + "World"] = [mw[i][j] for i in range(4) for j in range(4)]
            pts, uvs = [], []
            for p in verts:
                w = mw @ ob.data.vertices[verts.index(p)].co
                pts.append([w.x, w.y, w.z])
                s = world_to_camera_view(scene, cam, w)
                uvs.append([2 * s.x - 1, 1 - 2 * s.y])
            rec[key + "Points"] = pts
            rec[key + "Projections"] = uvs
        truth["frame"].append(rec)
        scene.render.filepath = os.path.join(HERE, "arm%04d.png" % f)
        bpy.ops.render.render(write_still=True)
    with open(os.path.join(HERE, "rig.json"), "w") as out:
        json.dump(truth, out, indent=1)


main()
