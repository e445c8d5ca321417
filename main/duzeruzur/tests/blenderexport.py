# Makes the vertex-cache fixtures of tests/data with Debian's Blender:
#   blender -b --factory-startup -P blenderexport.py -- OUTDIR
# A cube whose vertices move over frames 3 to 6, exported as "cube.pc2" and
# "cube.mdd", and its evaluated vertices per frame as "cube.txt" (one line a
# frame: the frame, then x y z of each vertex as float32 bit patterns in hex).
import os
import struct
import sys

import addon_utils
import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
addon_utils.enable("io_export_pc2")
addon_utils.enable("io_shape_mdd")
bpy.ops.mesh.primitive_cube_add(size=2)
cube = bpy.context.active_object
scene = bpy.context.scene
scene.frame_start, scene.frame_end = 3, 6
for f in range(3, 7):
    for i, v in enumerate(cube.data.vertices):
        v.co = ((i + 1) * 0.1 * f, -0.37 * i + f, 1.0 / (f + i))
        v.keyframe_insert("co", frame=f)

bpy.ops.export_shape.pc2(filepath=os.path.join(out, "cube.pc2"), range_start=3, range_end=6)
bpy.ops.export_shape.mdd(filepath=os.path.join(out, "cube.mdd"), frame_start=3, frame_end=6)

with open(os.path.join(out, "cube.txt"), "w") as t:
    for f in range(3, 7):
        scene.frame_set(f)
        mesh = cube.evaluated_get(bpy.context.evaluated_depsgraph_get()).to_mesh()
        bits = []
        for v in mesh.vertices:
            for c in v.co:
                bits.append("%08x" % struct.unpack("<I", struct.pack("<f", c))[0])
        t.write("%d %s\n" % (f, " ".join(bits)))
