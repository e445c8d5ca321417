# Renders the extraction oracle with Blender Cycles: a UV-mapped plane
# (2 x 2 in the XY plane, facing +Z) whose emission is a smooth float
# texture, seen by a camera on 13 positions of an arc from -45 to +45 degrees
# around Y at distance 4. CPU, 1 sample, a 0.01-pixel box filter, no
# denoising; each frame an EXR of the emitted colour, and cameras and mesh
# as JSON. Run as: blender -b --factory-startup --python texorbit.py -- OUT
# [VARIANT]; VARIANT "strength" makes frame f emit 1 + 0.05 max(|f - 6| - 1, 0)
# times the texture, so every frame but the three nearest head-on (5 to 7)
# is brighter; "card" puts a red emitting card between the arc and the
# plane; "cube" shows, instead of the plane, a unit cube turned 30 degrees
# about X (so its top faces the arc too) whose every face maps to its own
# island of the texture: the six cells of a 3 x 2 grid, each inset by
# ISLAND_INSET. The mesh is written a vertex per face corner, each face's
# island and outward normal beside it. "dots" makes the plane emit, instead
# of the texture, grey Gaussian spots of DOT_SIGMA around the points DOTS,
# whose centres in the frames tell where Blender's cameras project them.
import json
import math
import os
import sys

import bpy
from mathutils import Vector

args = sys.argv[sys.argv.index("--") + 1:]
out = args[0]
variant = args[1] if len(args) > 1 else ""
W, H, N = 320, 240, 256
ISLAND_INSET = 0.03
DOT_SIGMA = 0.02
DOTS = [(0, 0, 0), (-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0)]


def source(u, v, k):
    return 0.5 + 0.3 * math.sin(2 * math.pi * u + k) * math.cos(1.5 * math.pi * v) + 0.1 * u


bpy.ops.wm.read_factory_settings(use_empty=True)
sc = bpy.context.scene
sc.render.engine = 'CYCLES'
sc.cycles.device = 'CPU'
sc.cycles.samples = 1
sc.cycles.use_denoising = False
sc.view_layers[0].cycles.use_denoising = False
sc.cycles.pixel_filter_type = 'BOX'
sc.cycles.filter_width = 0.01
sc.cycles.max_bounces = 0
sc.view_settings.view_transform = 'Standard'
sc.view_settings.look = 'None'
sc.render.resolution_x, sc.render.resolution_y, sc.render.resolution_percentage = W, H, 100
sc.render.image_settings.file_format = 'OPEN_EXR'
sc.render.image_settings.color_depth = '32'
sc.world = bpy.data.worlds.new("w")
sc.world.color = (0, 0, 0)

img = bpy.data.images.new("src", N, N, float_buffer=True)
img.colorspace_settings.name = 'Non-Color'
px = []
for j in range(N):  # rows bottom-up, as Blender stores them
    for i in range(N):
        u, v = (i + 0.5) / N, (j + 0.5) / N
        px += [source(u, v, 0), source(u, v, 1), source(u, v, 2), 1.0]
img.pixels = px

islands = []
if variant == "cube":
    bpy.ops.mesh.primitive_cube_add(size=1, rotation=(math.radians(30), 0, 0))
    plane = bpy.context.active_object
    uv = plane.data.uv_layers.active.data
    for k, poly in enumerate(plane.data.polygons):
        c, r = k % 3, k // 3
        u0, v0 = c / 3 + ISLAND_INSET, r / 2 + ISLAND_INSET
        u1, v1 = (c + 1) / 3 - ISLAND_INSET, (r + 1) / 2 - ISLAND_INSET
        islands.append([u0, v0, u1, v1])
        for li, corner in zip(poly.loop_indices, [(u0, v0), (u1, v0), (u1, v1), (u0, v1)]):
            uv[li].uv = corner
else:
    bpy.ops.mesh.primitive_plane_add(size=2)
    plane = bpy.context.active_object
mat = bpy.data.materials.new("m")
mat.use_nodes = True
nodes, links = mat.node_tree.nodes, mat.node_tree.links
nodes.clear()
tex = nodes.new('ShaderNodeTexImage')
tex.image = img
tex.interpolation = 'Linear'
tex.extension = 'EXTEND'
emit = nodes.new('ShaderNodeEmission')
outn = nodes.new('ShaderNodeOutputMaterial')
links.new(tex.outputs['Color'], emit.inputs['Color'])
links.new(emit.outputs['Emission'], outn.inputs['Surface'])
plane.data.materials.append(mat)
if variant == "dots":
    # Sum over the dots of exp(-d^2 / (2 sigma^2)), d the distance from the
    # dot in object space (the plane's object space is the world's).
    coord = nodes.new('ShaderNodeTexCoord')
    total = None
    for dot in DOTS:
        dist = nodes.new('ShaderNodeVectorMath')
        dist.operation = 'DISTANCE'
        dist.inputs[1].default_value = dot
        links.new(coord.outputs['Object'], dist.inputs[0])
        sq = nodes.new('ShaderNodeMath')
        sq.operation = 'MULTIPLY'
        links.new(dist.outputs['Value'], sq.inputs[0])
        links.new(dist.outputs['Value'], sq.inputs[1])
        arg = nodes.new('ShaderNodeMath')
        arg.operation = 'MULTIPLY'
        links.new(sq.outputs['Value'], arg.inputs[0])
        arg.inputs[1].default_value = -1 / (2 * DOT_SIGMA ** 2)
        spot = nodes.new('ShaderNodeMath')
        spot.operation = 'EXPONENT'
        links.new(arg.outputs['Value'], spot.inputs[0])
        if total is None:
            total = spot
        else:
            add = nodes.new('ShaderNodeMath')
            add.operation = 'ADD'
            links.new(total.outputs['Value'], add.inputs[0])
            links.new(spot.outputs['Value'], add.inputs[1])
            total = add
    links.new(total.outputs['Value'], emit.inputs['Color'])

card = None
if variant == "card":
    bpy.ops.mesh.primitive_plane_add(size=0.6, location=(0, 0, 1.5))
    card = bpy.context.active_object
    red = bpy.data.materials.new("red")
    red.use_nodes = True
    rn = red.node_tree.nodes
    rn.clear()
    re = rn.new('ShaderNodeEmission')
    re.inputs['Color'].default_value = (1, 0, 0, 1)
    ro = rn.new('ShaderNodeOutputMaterial')
    red.node_tree.links.new(re.outputs['Emission'], ro.inputs['Surface'])
    card.data.materials.append(red)

cam = bpy.data.cameras.new("cam")
cam.sensor_fit = 'HORIZONTAL'
cam.angle = math.radians(50)
co = bpy.data.objects.new("cam", cam)
sc.collection.objects.link(co)
sc.camera = co

me = plane.data
uv = me.uv_layers.active.data
verts, uvs, faces, normals = [], [], [], []
for poly in me.polygons:
    first = len(verts)
    for li in poly.loop_indices:
        verts.append(list(plane.matrix_world @ me.vertices[me.loops[li].vertex_index].co))
        uvs.append(list(uv[li].uv))
    for k in range(1, poly.loop_total - 1):
        faces.append([first, first + k, first + k + 1])
    normals.append(list((plane.matrix_world.to_3x3() @ poly.normal).normalized()))

cameras = []
for f in range(13):
    a = math.radians(-45 + 7.5 * f)
    co.location = (4 * math.sin(a), 0, 4 * math.cos(a))
    co.rotation_euler = (0, a, 0)
    if variant == "strength":
        emit.inputs['Strength'].default_value = 1 + 0.05 * max(abs(f - 6) - 1, 0)
    bpy.context.view_layer.update()
    m = co.matrix_world
    cameras.append({"fov": cam.angle, "pose": [m[r][c] for r in range(3) for c in range(4)]})
    sc.render.filepath = os.path.join(out, "frame%02d.exr" % f)
    bpy.ops.render.render(write_still=True)

with open(os.path.join(out, "scene.json"), "w") as fh:
    json.dump({"width": W, "height": H, "cameras": cameras,
               "mesh": {"vertices": verts, "faces": faces, "uvs": uvs, "normals": normals, "islands": islands},
               "dots": [list(plane.matrix_world @ Vector(d)) for d in DOTS] if variant == "dots" else [],
               "card": [list(card.matrix_world @ v.co) for v in card.data.vertices] if card else []}, fh)
