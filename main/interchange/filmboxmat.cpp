// The Phong material of a node and the file texture that shows a shot.
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "image/reader.h"
#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// Keeps what follows the last "/": "/plates/a.jpg" gives "a.jpg", and a name without one comes
// back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The file name and the UV set are left to the callers, which set them for their own texture.
void SetUpFbxFileTexture(FbxFileTexture* t) {
  t->SetTextureUse(FbxFileTexture::eStandard);
  t->SetMappingType(FbxFileTexture::eUV);
  t->SetMaterialUse(FbxFileTexture::eModelMaterial);
  t->SetSwapUV(false);
  t->SetTranslation(0, 0);
  t->SetScale(1, 1);
  t->SetRotation(0, 0, 0);
}


// Works on the mesh already attached to the node, so the attribute must be set before this call.
// The material comes back with plain colours, and the callers then change its properties and
// connect their textures to it.
FbxSurfacePhong* MakeFbxMaterial(FbxExportContext* ctx, FbxNode* node, uint32_t color,
                                 double opacity) {
  std::string name = node->GetName();
  name += "Material";
  // Every polygon of the mesh uses the node's one material.
  if (FbxMesh* mesh = node->GetMesh()) {
    FbxLayer* layer = mesh->GetLayer(0);
    if (!layer) layer = mesh->GetLayer(mesh->CreateLayer());
    FbxLayerElementMaterial* element = FbxLayerElementMaterial::Create(mesh, name.c_str());
    element->SetMappingMode(FbxLayerElement::eAllSame);
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    layer->SetMaterials(element);
    // With eAllSame a single index serves the whole mesh. It is 0 because the new material becomes
    // the node's only one below.
    element->GetIndexArray().Add(0);
  }
  FbxSurfacePhong* m = FbxSurfacePhong::Create(ctx->fbxScene, name.c_str());
  const FbxDouble3 c = FbxColorOf(color);
  m->FindProperty("ShadingModel").Set("Phong");
  m->FindProperty("DiffuseColor").Set(c);
  m->FindProperty("DiffuseFactor").Set(1.0);
  m->FindProperty("AmbientColor").Set(c);
  m->FindProperty("AmbientFactor").Set(0.3);
  m->FindProperty("EmissiveFactor").Set(0.0);
  // An opacity of 0.75 gives a transparent colour of 0.25 in each component. At exactly 1 the
  // property is not set at all.
  const double clear = 1 - opacity;
  if (clear != 0) m->FindProperty("TransparentColor").Set(FbxDouble3(clear, clear, clear));
  // Earlier materials are removed first, or index 0 in the mesh's element would point at an old
  // one.
  node->RemoveAllMaterials();
  node->AddMaterial(m);
  return m;
}

// A null material is allowed: the texture and its video are still made, but nothing is connected
// to them and the caller has to do so.
FbxFileTexture* MakeFbxShotTexture(FbxExportContext* ctx, int shot, const char* name,
                                   FbxSurfacePhong* material) {
  QilI* s = ctx->scene;
  if (shot < 0 || shot >= s->shotImages.Count())
    AssertFail("(unsigned int)idx < (unsigned int)cnt");
  std::string texName = name;
  FbxFileTexture* texture = FbxFileTexture::Create(ctx->fbxScene, (texName + "Texture").c_str());
  SetUpFbxFileTexture(texture);

  // `flat` 2 lights the shot texture; 4 and 1 are the meshes' own choices.
  const bool lit = (ctx->options.flat & 2) != 0;
  // The name has to match a UV set on the mesh that shows the shot; the suffixes are the ones
  // ExportFbxMesh gives its diffuse and emissive sets.
  texture->UVSet.Set((texName + (lit ? "_UVDiff" : "_UVEmit")).c_str());
  if (material) {
    if (lit) {
      material->FindProperty("DiffuseColor").Set(FbxDouble3(1, 1, 1));
      material->FindProperty("DiffuseColor").ConnectSrcObject(texture);
      material->FindProperty("DiffuseFactor").Set(1.0);
      material->FindProperty("AmbientColor").Set(FbxDouble3(1, 1, 1));
      material->FindProperty("AmbientFactor").Set(0.3);
      material->FindProperty("EmissiveFactor").Set(0.0);
    } else {
      // Unlit, the picture goes into the emissive colour and the diffuse part is turned to black,
      // so scene lights neither brighten nor darken it.
      material->FindProperty("EmissiveColor").Set(FbxDouble3(1, 1, 1));
      material->FindProperty("EmissiveFactor").Set(1.0);
      material->FindProperty("EmissiveColor").ConnectSrcObject(texture);
      material->FindProperty("DiffuseColor").Set(FbxDouble3(0, 0, 0));
      material->FindProperty("DiffuseFactor").Set(0.0);
    }
    // Specular is switched off in both cases, so no highlight lies over the picture.
    material->FindProperty("ShininessExponent").Set(0.0);
    material->FindProperty("SpecularColor").Set(FbxDouble3(0, 0, 0));
    material->FindProperty("SpecularFactor").Set(0.0);
  }

  Str nm;
  s->GetString(&nm, A_SHOT, shot, ShotF::Name);
  const int interlace = FbxRowInt(s, A_SHOT, shot, ShotF::Interlace, 0);
  // Interlace settings 1 and 2 count two exported frames for each image file, the others one.
  const int k = interlace == 1 || interlace == 2 ? 2 : 1;
  int firstFile = 0;
  const int f0 = FbxFirstImageOfShot(s, shot, &firstFile);
  std::string path = nm.Text();
  // A result of 0 or more means a numbered image sequence, whose first file replaces the shot's
  // name as the path. Otherwise the name itself is the path.
  if (f0 >= 0) {
    char* file = s->GetShotImages(shot)->reader->GetFrameFileName(f0);
    path = file;
    // The reader hands over a C string that is released here, after `path` has taken its own copy.
    std::free(file);
  }
  FbxVideo* video = FbxVideo::Create(texture, BaseName(path).c_str());
  if (f0 >= 0) {
    video->SetImageSequence(true);
    // A first file of 101 in an interlaced shot with a frame offset of 1 gives 101 * 2 - 1 = 201;
    // in a progressive shot it gives 100.
    video->SetImageSequenceOffset(firstFile * k - ctx->frameOffset);
  } else {
    video->SetImageSequence(false);
    FbxTime offset = ctx->TimeOf(ctx->firstFrame);
    video->FindProperty("Offset").Set(offset);
    // These frame numbers count from one: exported frames 0 to 99 become 1 to 100.
    video->FindProperty("StartFrame").Set(ctx->firstFrame + 1);
    video->FindProperty("StopFrame").Set(ctx->lastFrame + 1);
    video->FindProperty("LastFrame").Set(FbxRowInt(s, A_SHOT, shot, ShotF::FrameCount, 0));
  }
  ShotImages* images = s->GetShotImages(shot);
  // A shot without images falls back to 1920 by 1080.
  video->FindProperty("Width").Set(images ? images->GetWidth() : 1920);
  video->FindProperty("Height").Set(images ? images->GetHeight() : 1080);
  video->FindProperty("FrameRate").Set(FbxRowDouble(s, A_SHOT, shot, ShotF::Rate, 24.0));
  video->SetPlaySpeed(1);
  video->SetInterlaceMode(FbxVideo::eNone);
  video->SetFreeRunning(false);
  video->SetLoop(false);
  video->SetFileName(path.c_str());
  texture->SetFileName(path.c_str());
  return texture;
}
