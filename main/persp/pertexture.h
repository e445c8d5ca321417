// Mesh textures of the perspective view: the per-mesh record a view keeps
// in `meshTextures` and the two builders that fill it, from the image
// stored with the mesh or from a shot image. The builders need the view's
// context current; they leave the new texture bound to GL_TEXTURE_2D.
#pragma once

#include <cstdint>
#include <vector>

class Perspect;
class QilI;

struct MeshTexture {
  uint32_t name = 0xFFFFFFFFu;  // -1 until built; 0 none
  // Loaded into GL_TEXTURE before drawing (column-major): maps texture
  // coordinates onto the part of the texture that holds the image.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int selectionState = 0;    // drawn selected when built; 2 for the mesh under edit
  int projectionFrame = -1;  // the frame whose camera projects the shot image, or -1
  float planes[16] = {};     // S, T, Q object planes (four floats each) when projecting
  int imageFrame = -1;       // the frame of the shot image held, or -1 for a fixed image
  int alpha = 0;             // 1 when the texture carries an alpha computed for the shot image
};

// Deletes the record and its GL texture (the view's context current).
void FreeMeshTexture(MeshTexture* record);
// The view's record slot of a mesh, the table grown to the mesh count.
MeshTexture*& MeshTextureSlot(Perspect* view, int mesh);
// Discards the mesh's record (its slot becomes empty).
void DiscardMeshTexture(Perspect* view, int mesh);

// One texture dimension for `used` texels: itself with non-power-of-two
// textures, else the smallest power of two that is at least 16 and `used`.
int TextureDimension(int used, int npot);

// The layout of a stored texture w x h from the byte lengths of the float
// image (field 36) and the 8-bit image (field 76). Sizes are worked in 64
// bits and both sides must be positive; anything else is none.
enum StoredTextureLayout : int { kTexNone = 0, kTexFloatRGBA, kTexByteRGBA, kTexByteRGB };
StoredTextureLayout StoredLayout(int64_t w, int64_t h, int64_t floatBytes, int64_t byteBytes);
// Bytes of one padded RGB row (3w rounded up to a multiple of 4).
int64_t PaddedRGBRow(int64_t w);

// The part of a W x H shot image that a rectangle u0..u1, v0..v1 (clamped
// to [0, 1]) covers, and the texture it goes into.
struct ShotTextureLayout {
  int x0 = 0, y0 = 0, width = 0, height = 0;  // pixels
  int texWidth = 0, texHeight = 0;
  float matrix[16] = {};
};
ShotTextureLayout LayoutShotTexture(int W, int H, double u0, double v0, double u1, double v1, int npot,
                                    int maxSize);

// The stored image into the record.
void BuildStoredTexture(Perspect* view, int mesh, MeshTexture* record);
// A shot image (by the mesh's texFrame) into the record.
void BuildShotTexture(Perspect* view, int mesh, int frame, MeshTexture* record);

// A camera's shot image as a texture (the projection screen in front of
// it). The caller owns the record and sets filtering and wrapping.
struct CameraShotTexture {
  uint32_t name = 0;
  float matrix[16] = {};  // diagonal (used width / texture width, used height / texture height, 1, 1)
  int frame = -1;
  int alpha = 0;
};
// The image of the object's shot at the frame into a new texture, left
// bound: keyed by the green screen when keying is on, else with the image's
// own alpha when the shot keeps it, else with the roto matte when the view
// shows it, else opaque. No image: the texture stays empty. An image above
// the texture limit uploads its lower left part.
void MakeShotTexture(Perspect* view, int object, int frame, CameraShotTexture* record);

// Where shot images come from: an 8-bit RGBA image of W x H pixels, rows of
// W x 4 bytes, row 0 the bottom (v = 0), for the shot at the frame. Flags:
// 1 the green-screen key as alpha, 2 the image's own alpha, 4 the roto
// matte of `object` as alpha. False when there is no image. Installed at
// start-up; unset, no shot image is had and shot textures stay empty.
struct PerspShotImageHook {
  bool (*fetch)(QilI* scene, int shot, int object, int frame, int flags, std::vector<uint8_t>* rgba, int* W,
                int* H) = nullptr;
};
extern PerspShotImageHook ThePerspShotImage;
// For tests: the size limit the builders use instead of GL_MAX_TEXTURE_SIZE
// when positive.
extern int ThePerspTextureLimit;
