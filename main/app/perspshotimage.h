// The perspective view's shot images for mesh textures and projection
// screens: a shot's frame as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <vector>

class ImgBuffer;
class QilI;

// The frame with row 0 at the bottom. Flag 1 keys the green screen into a
// copy; flag 2 keeps the image's alpha; flag 4 (with 2) makes the roto
// matte of `object` that alpha. Without 1 or 2 the image is opaque. False
// when the shot has no image at the frame.
bool PerspShotRGBA(QilI* scene, int shot, int object, int frame, int flags, std::vector<uint8_t>* rgba, int* W,
                   int* H);
// The same for a frame already read; takes over the caller's reference.
bool ShotFrameRGBA(QilI* scene, ImgBuffer* frameImage, int shot, int object, int frame, int flags,
                   std::vector<uint8_t>* rgba, int* W, int* H);
