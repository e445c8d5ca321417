// Stand-in for the GeoH mesh binding until GeoH tracking is built: the
// binding moves from the existing mesh to the new one, which is parented
// to the existing mesh's object in its place (there are no vertex weights
// yet to carry over). Nothing when they are the same mesh.
#pragma once

class QilI;

void GeoHReplaceMesh(QilI* scene, int existing, int replacement);
