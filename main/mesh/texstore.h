// A mesh's stored texture: the float texture (field 36, R, G, B, A as
// floats a texel) with the raw alpha of the last extraction beside it
// (field 43), or the compact 8-bit texture (field 76). Re-deriving and
// repainting the alpha, the texture as an image in the mesh's rotation/flip
// (field 28), and the mesh's texture file both ways.
//
// Every write goes through the path interface inside the caller's hold.
// Missing or mismatched texture data gives 0, false or null and leaves the
// mesh as it was.
#pragma once

class ImgBuffer;
class QilI;

// Replays the mesh's alpha strokes (fields 45, 46) onto a W x H float
// texture; with onlyLast only the newest stroke.
void PaintMeshStrokes(QilI* scene, int mesh, float* texture, int W, int H, int onlyLast);
// Stores a finished extraction: `rgba` holds W x H texels whose alpha is
// the raw value (the samples' spread in mode 1); the raw alpha goes to
// field 43, the mapped and painted texture to field 36.
void StoreExtractedTexture(QilI* scene, int mesh, const float* rgba, int W, int H);

// Re-derives the alpha from the raw alpha and repaints every stroke; 0 when
// the mesh has no float texture with a matching raw alpha.
int UpdateMeshAlpha(QilI* scene, int mesh);
// The same checks, then paints only the newest stroke onto the texture.
int PartialMeshAlpha(QilI* scene, int mesh);
int MeshTextureHasAlpha(QilI* scene, int mesh);

// New images (the caller releases them) of the float or compact texture in
// the mesh's rotation/flip; null when there is none or its size is wrong.
ImgBuffer* GetMeshTextureImage(QilI* scene, int mesh);
ImgBuffer* GetMeshCompactTextureImage(QilI* scene, int mesh);
// Writes the texture to the file of field 27 under its writer's own
// extension (field 27 keeps its spelling); true when written.
bool SaveTextureToFile(QilI* scene, int mesh);
// Reads the file of field 27 into the mesh; a name whose extension was
// replaced on writing ("tex.PNG" written as "tex.png") is found too. With
// writeRecord the usage record "ReadTexture" is written.
bool ReadTextureFromFile(QilI* scene, int mesh, int writeRecord);
// Store a read image: high-depth images as a float texture, 8-bit ones as
// a compact texture; the texture size follows the rotation.
void SetTextureFromImage(QilI* scene, int mesh, ImgBuffer* image);
void SetCompactTextureFromImage(QilI* scene, int mesh, ImgBuffer* image);
