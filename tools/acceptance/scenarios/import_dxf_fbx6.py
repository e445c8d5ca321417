"""File > Import > Mesh with a DXF file of two faces and with an ASCII FBX
6.1 file of one cube: both become meshes, which a tool script from the
Script menu lists with their vertex and face counts; an encrypted FBX file
is refused with a message that says so, and adds no mesh."""

import os
import struct

import steps
from qmacc import Failure, texts_in


DXF = """  0
SECTION
  2
ENTITIES
  0
3DFACE
  8
0
 10
0
 20
0
 30
0
 11
4
 21
0
 31
0
 12
4
 22
2
 32
0
 13
4
 23
2
 33
0
  0
3DFACE
  8
0
 10
0
 20
0
 30
0
 11
4
 21
2
 31
0
 12
0
 22
2
 32
0
 13
0
 23
2
 33
0
  0
ENDSEC
  0
EOF
"""

CUBE61 = """; FBX 6.1.0 project file
; ----------------------------------------------------

FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 6100
}

Objects:  {
	Model: "Model::Cube", "Mesh" {
		Version: 232
		Properties60:  {
			Property: "Lcl Translation", "Lcl Translation", "A+",0,0,0
		}
		Vertices: 0,0,0,1,0,0,0,1,0,1,1,0,
0,0,1,1,0,1,0,1,1,1,1,1
		PolygonVertexIndex: 0,2,3,-2,4,5,7,-7,0,1,5,-5,2,6,7,-4,0,4,6,-3,1,3,7,-6
		GeometryVersion: 124
	}
}

Connections:  {
	Connect: "OO", "Model::Cube", "Model::Scene"
}
"""

TOOL = """//TAMSELT Imported Meshes
t = ""
for (m in Mesh) t = sprintf("%s[%s %d %d]", t, m.nm, m.nVertex, m.nFace) end
Scene.BatcherMessage(sprintf("meshes %s", t))
"""


def encrypted_fbx():
    """A binary 7.4 file whose header says it is encrypted: one header record
    with its version and encryption type, then the list's null record."""
    def record(name, value, at):
        body = b"I" + struct.pack("<i", value)
        end = at + 13 + len(name) + len(body)
        return struct.pack("<III", end, 1, len(body)) + bytes([len(name)]) + name + body

    out = b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400)
    head_at = len(out)
    children = b""
    at = head_at + 13 + len(b"FBXHeaderExtension")
    for name, value in ((b"FBXVersion", 7400), (b"EncryptionType", 1)):
        r = record(name, value, at)
        children += r
        at += len(r)
    children += b"\x00" * 13
    end = head_at + 13 + len(b"FBXHeaderExtension") + len(children)
    out += struct.pack("<III", end, 0, 0) + bytes([18]) + b"FBXHeaderExtension" + children
    return out + b"\x00" * 13


def import_mesh(s, path):
    s.menu("File", "Import", "Mesh")
    steps.choose_file(s, path)
    s.settle(1.5)


def run(s):
    files = {"plan.dxf": DXF, "cube61.fbx": CUBE61}
    for name, text in files.items():
        with open(os.path.join(s.files, name), "w") as f:
            f.write(text)
    secret = os.path.join(s.files, "secret.fbx")
    with open(secret, "wb") as f:
        f.write(encrypted_fbx())
    steps.use_script_folder(s, {"meshes.tms": TOOL})
    steps.first_start(s)

    import_mesh(s, os.path.join(s.files, "plan.dxf"))
    import_mesh(s, os.path.join(s.files, "cube61.fbx"))
    if "Couldn't import that mesh" in " ".join(texts_in(s.application())):
        raise Failure("an import failed")
    with open(os.path.join(s.user, "fbximplog.txt")) as f:
        log = f.read()
    if "Cube: 8 vertices, 6 quads, 0 triangles, 0 complex : 12 faces" not in log:
        raise Failure("the import log said: %r" % log)
    s.screenshot("imported")

    s.menu("File", "Import", "Mesh")
    steps.choose_file(s, secret)
    steps.dismiss_alert(s, "secret.fbx cannot be read: encrypted FBX files cannot be read",
                        what="the reason the file is refused")
    steps.dismiss_alert(s, "Couldn't import that mesh", what="the import's failure")

    steps.tool_message(s, "Imported Meshes", "meshes [plan 4 2][Cube 8 12]")
    steps.quit_program(s, save="No")
