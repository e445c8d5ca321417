// Stand-ins for the roto mattes and the green-screen key until roto and
// keying are built: every matte is empty (0 everywhere).
#pragma once

class ImgBuffer;
class QilI;

// The empty matte: as black into the colour (intoColour 1), or as a fresh
// alpha plane of zeros.
void ComputeRotoAlpha(QilI* scene, int shot, int frame, ImgBuffer* image, int intoColour);
// The empty key: into the target's colour (left as it is when combined),
// or into the source's alpha plane (a fresh plane of zeros unless combined
// with one already there).
void ComputeGreenScreenAlpha(QilI* scene, int shot, int frame, ImgBuffer* source, ImgBuffer* target, int combine);
