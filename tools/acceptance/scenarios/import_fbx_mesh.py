"""File > Import > Mesh with an ASCII FBX file of one cube: the FBX import
reads it (no failure alert) and its log, in the logs folder, reports the
cube's 8 control points, 6 quads and 12 triangles."""

import os

import steps
from qmacc import Failure, texts_in


CUBE = """; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXVersion: 7400
	EncryptionType: 0
}
Objects:  {
	Geometry: 10, "Geometry::CubeData", "Mesh" {
		Vertices: *24 {
			a: 0,0,0,1,0,0,0,1,0,1,1,0,0,0,1,1,0,1,0,1,1,1,1,1
		}
		PolygonVertexIndex: *24 {
			a: 0,2,3,-2,4,5,7,-7,0,1,5,-5,2,6,7,-4,0,4,6,-3,1,3,7,-6
		}
	}
	Model: 11, "Model::Cube", "Mesh" {
	}
}
Connections:  {
	C: "OO",10,11
	C: "OO",11,0
}
"""


def run(s):
    path = os.path.join(s.files, "cube.fbx")
    with open(path, "w") as f:
        f.write(CUBE)
    steps.first_start(s)
    s.menu("File", "Import", "Mesh")
    steps.choose_file(s, path)
    s.settle(1.5)
    if "Couldn't import the mesh" in " ".join(texts_in(s.application())):
        raise Failure("the import failed")
    log_path = os.path.join(s.user, "fbximplog.txt")
    if not os.path.exists(log_path):
        raise Failure("no import log at %s" % log_path)
    with open(log_path) as f:
        log = f.read()
    if "Cube: 8 vertices, 6 quads, 0 triangles, 0 complex : 12 faces" not in log:
        raise Failure("the import log said: %r" % log)
    s.screenshot("imported")
    steps.quit_program(s, save="No")
