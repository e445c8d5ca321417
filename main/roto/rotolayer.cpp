/*
 * Answers whether an image point lies inside a roto spline's matte, and gives other code access to
 * spline outlines through a table of functions. MakeRotoLayer picks the kind of layer from the
 * spline's type: a matte read from an image file, or the drawn outline. The image layer does all
 * its scene and file access in the constructor and keeps only the green channel, so later queries
 * read nothing but its own members. The hook functions build a fresh outline for each call and
 * keep no state.
 */
#include "roto/rotolayer.h"

#include <cmath>
#include <cstdlib>

#include "camview/camlayers_pvt.h"
#include "image/alphaseq.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/readimage.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/shots/shotimages.h"
#include "roto/access/rotohooks.h"

namespace {

// The reader's file of the shot's frame (empty without one) and whether the
// shot is an image sequence.
Str ReaderFrameFile(QilI* scene, int shot, int frame, bool* sequence) {
  Str name;
  *sequence = false;
  ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr;
  Reader* reader = images ? images->reader : nullptr;
  if (!reader) return name;
  *sequence = reader->TypeCode() == 'i';
  const int interlace = FieldInt(scene, A_SHOT, shot, ShotF::Interlace);
  // With interlace 1 or 2, two shot frames share one reader frame: frames 6 and 7 both use file 3.
  const int readerFrame = interlace == 1 || interlace == 2 ? frame / 2 : frame;
  if (readerFrame >= 0 && readerFrame < reader->FrameCount()) {
    if (char* file = reader->GetFrameFileName(readerFrame)) {
      name.Set(file);
      // The name is an allocated string that the caller of GetFrameFileName has to free.
      std::free(file);
    }
  }
  return name;
}

}  // namespace

namespace scene {

ImageBasedRotoLayer::ImageBasedRotoLayer(QilI* scene, int spline, int frame) {
  invert = FieldInt(scene, A_SPLINE, spline, SplF::Inverted) != 0;
  const int shot = FieldInt(scene, A_SPLINE, spline, SplF::Shot, -1);
  bool sequence = false;
  const Str frameFile = ReaderFrameFile(scene, shot, frame, &sequence);
  if (ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr) images->GetSize(&W, &H);
  if (shot >= 0 && shot < scene->GetSafeCount(A_SHOT) && scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL) {
    // Only a finite, positive aspect is taken, because its inverse is used for every query.
    const double a = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
    if (std::isfinite(a) && a > 0) A = a;
  }
  invA = 1 / A;
  Str alphaFile;
  if (scene->GetSafeType(A_SPLINE, spline, SplF::AlphaFile) == DT_STR)
    scene->GetString(&alphaFile, A_SPLINE, spline, SplF::AlphaFile);
  AlphaSequenceLoader loader;
  loader.Setup(Str(), sequence ? 1 : 3, alphaFile);
  const Str path = loader.GetFramePath(frame, frameFile.Text());
  ImgBuffer* image = path.Len() > 0 ? ReadImageFile(path.Text(), nullptr, nullptr) : nullptr;
  // Without an image green stays empty, and Contains then gives the same answer for every point.
  if (!image) return;
  imageW = image->Wid();
  imageH = image->Hei();
  // The green of every pixel, once: queries come from many threads.
  green.resize(static_cast<size_t>(imageW) * imageH);
  std::vector<uint8_t> row(3 * static_cast<size_t>(imageW));
  for (int y = 0; y < imageH; ++y) {
    image->GetRow8(0, y, imageW, row.data());
    for (int x = 0; x < imageW; ++x) green[static_cast<size_t>(y) * imageW + x] = row[3 * x + 1];
  }
  image->AddRef();
  image->Release();
  // The shot's size when it has none of its own: the image's.
  if (W <= 0 || H <= 0) {
    W = imageW;
    H = imageH;
  }
}

bool ImageBasedRotoLayer::Contains(double u, double v) const {
  if (green.empty()) return invert;
  // Maps u from -A..A to 0..W and v from -1..1 to 0..H, so u = 0 on a width of 1920 is pixel 960.
  // The shot's size is used here, while the next line checks against the size of the image itself.
  const double x = (u * invA + 1) * 0.5 * W, y = (1 + v) * 0.5 * H;
  // Written as a negated test so that NaN also counts as outside; the casts below need the range
  // to be checked first.
  if (!(x >= 0 && x < imageW && y >= 0 && y < imageH)) return invert;
  // A green of 129 is inside and 128 is outside; inversion then flips the result.
  const bool inside = green[static_cast<size_t>(y) * imageW + static_cast<size_t>(x)] >= 129;
  return inside != invert;
}

}  // namespace scene

std::unique_ptr<scene::IRotoLayer> MakeRotoLayer(QilI* scene, int spline, int frame) {
  const int type = FieldInt(scene, A_SPLINE, spline, SplF::LayerType);
  // Every other type, including a spline without one, is treated as a drawn outline.
  if (type == 1 || type == 2) return std::make_unique<scene::ImageBasedRotoLayer>(scene, spline, frame);
  return std::make_unique<scene::Spline>(scene, spline, frame, 0.001);
}

namespace {

void ShotImageSize(QilI* scene, int shot, int* width, int* height) {
  *width = *height = 0;
  if (ShotImages* images = shot >= 0 ? scene->GetShotImages(shot) : nullptr) images->GetSize(width, height);
}

bool OutlinePoint(QilI* scene, int spline, int frame, bool byFraction, double x, double* u, double* v) {
  const scene::Spline outline(scene, spline, frame, 0.001);
  double param = x;
  if (byFraction) {
    const double L = outline.Total();
    // Keeps only the fractional part of x, so positions wrap around the outline: 1.25 and 0.25 are
    // the same point, and -0.25 is 0.75 of the length. An outline without length, or an x that is
    // not finite, gives parameter 0.
    param = L == 0 || !std::isfinite(x) ? 0 : outline.ParamFromArcLength(x * L - std::floor(x) * L);
  }
  const scene::UV p = outline.Evaluate(param);
  *u = p.u;
  *v = p.v;
  return true;
}

void ClearSelection(QilI* scene) { SelectThing(scene, nullptr); }

void Outline(QilI* scene, int spline, int frame, double tolerance, std::vector<double>* uv,
             std::vector<double>* params) {
  // Cleared first, so an outline without points leaves both lists empty.
  uv->clear();
  params->clear();
  const scene::Spline outline(scene, spline, frame, tolerance);
  if (outline.Points().empty()) return;
  for (size_t j = 0; j < outline.Samples().size(); ++j) {
    // Sample j is at uv[2j] and uv[2j + 1], with its curve parameter at params[j].
    uv->push_back(outline.Samples()[j].u);
    uv->push_back(outline.Samples()[j].v);
    params->push_back(outline.SampleParam(j));
  }
}

}  // namespace

// The functions above are local to this file, so a new one can be reached from outside only once
// it is assigned here.
void InstallRotoHooks() {
  RotoHooks hooks;
  hooks.imageSize = ShotImageSize;
  hooks.outlinePoint = OutlinePoint;
  hooks.clearSelection = ClearSelection;
  hooks.outline = Outline;
  SetRotoHooks(hooks);
}
