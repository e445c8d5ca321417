// Stand-in for the perspective view's burn-in until it is built: frames
// pass through without the frame-number text.
#pragma once

class ImgBuffer;
class QilI;

// Answers the image unchanged.
ImgBuffer* BurnInFrame(QilI* scene, int shot, int frame, ImgBuffer* image);
