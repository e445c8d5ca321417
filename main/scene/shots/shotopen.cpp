/*
 * Turns an image file into the settings of a shot. A reader is opened for the path, the first
 * frame is read through it, and length, rate, aspects and squeeze go into the shot's row. OpenShot
 * drives this in a fixed order: choose and check the file, probe it inside a hold, accept the
 * defaults, then pass on to the settings hook. A ShotSettings record carries the values between
 * the steps. Flushing and adding a right eye follow the same pattern, asking a reader for its
 * count before the scene is changed to match.
 */
#include "scene/shots/shotopen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "image/alphaseq.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "image/reader.h"
#include "image/readerpool.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/shots/shottiming.h"
#include "scene/types/uid.h"

bool (*ChooseShotFileHook)(HWND owner, Str* path) = nullptr;
bool (*EditShotHook)(QilI* scene, int shot, HWND owner, int changeImages, int forceFull) = nullptr;
void (*UpdateTitleHook)(QilI* scene) = nullptr;

const char kIndexingMessage[] =
    "*** Indexing your shot. May be unresponsive for seconds to minutes, please be patient!";

void ShowIndexingMessage(QilI* scene, int done) {
  if (!done) {
    ErrorLog::ShowStatus(TheErrorLog, kIndexingMessage);
    if (scene && scene->mainWindow) SetWindowText(scene->mainWindow, kIndexingMessage);
    return;
  }
  ErrorLog::WithdrawStatus(TheErrorLog, kIndexingMessage);
  if (scene && UpdateTitleHook) UpdateTitleHook(scene);
}

namespace {
constexpr int kRightCameraColour = 19;

// A question whose answer becomes a preference: -1 asks (and stores the
// answer in a preset-store change of its own), 0 no, 1 yes.
int AskOnce(int id, HWND owner, const char* text, const char* label) {
  int v = PrefInt(id);
  if (v != -1) return v;
  v = MessageBox(owner, text, "Quillmere", MB_YESNO) == IDYES ? 1 : 0;
  // Without the store and the preferences the answer still serves this call but is not kept, so
  // the next such shot asks again.
  if (TheWFPStore && TheWFPrefs) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(v, id);
    TheWFPStore->Accept(label);
  }
  return v;
}

// Decimal text of a frame's metadata, 0 when absent.
double MetaNumber(ImgBuffer* img, const char* key) {
  // Zero doubles as the mark for a missing value, which is why callers test for > 0 before they
  // use the number.
  if (!img->MetaHas(key)) return 0;
  return CAtof(img->MetaFind(key));
}

// The image aspect a new shot takes from its reader: HDV and DV sizes by
// their known shapes, the rest as the reader says.
double ReaderImageAspect(Reader* reader) {
  const int w = reader->Width(), h = reader->Height();
  // 1440x1080 would come to 1.333 by its raw size but is taken as 1.778, and a width of 720 gives
  // 1.333 whatever the height.
  return w == 1440 && h == 1080 ? 16.0 / 9 : w == 720 ? 4.0 / 3 : reader->ImageAspect();
}

// A shot can hold a reader and still have no images: a reader of the null type counts as none.
bool ReadsImages(const ShotImages* images) {
  return images && images->reader && images->reader->TypeCode() != kReaderNull;
}

// The first frame's defaults: range, length, rate, aspects, squeeze, 360 VR.
void WriteShotDefaults(ShotSettings* r, Reader* reader, ImgBuffer* frame, int n) {
  QilI* scene = r->scene;
  int s = r->shot;
  scene->SetInt(0, A_SHOT, s, ShotF::Start);
  // Stop is inclusive and counts fields, while FrameCount below keeps the reader's frames: 100
  // frames at field factor 2 give Stop 199 and FrameCount 100.
  scene->SetInt(r->frames - 1, A_SHOT, s, ShotF::Stop);
  scene->SetInt(n, A_SHOT, s, ShotF::FrameCount);
  double rate = reader->FrameRate() * r->fieldFactor;
  // A reader without a rate yields 0. The preference then fills in as it stands, without the field
  // factor.
  if (rate == 0) rate = PrefDouble(kPrefDefaultFPS);
  scene->SetDouble(rate, A_SHOT, s, ShotF::Rate);
  int w = reader->Width(), h = reader->Height();
  double aspect = ReaderImageAspect(reader);
  double pixel = MetaNumber(frame, "pixelAspect");
  // A pixel aspect from the file overrides the reader's image aspect. Otherwise the pixel aspect
  // is worked back from the image aspect: 1440x1080 at 16:9 gives 1.778 / 1440 * 1080 = 1.333.
  if (pixel > 0 && pixel != 1)
    aspect = double(w) * pixel / h;
  else
    pixel = aspect / w * h;
  scene->SetDouble(aspect, A_SHOT, s, ShotF::ReferenceAspect);
  double squeeze = MetaNumber(frame, "anamorphicSqueeze");
  bool squeezeFromFile = squeeze > 0 && squeeze != 1;
  if (squeezeFromFile) scene->SetDouble(squeeze, A_SHOT, s, ShotF::Squeeze);
  // The tolerance keeps rounding in the derived ratio from raising the question. A squeeze named
  // by the file wins over the offer, and the width test leaves 720-wide images out of it.
  if (std::fabs(pixel - 1) > 0.001 && !squeezeFromFile && w > 1000) {
    char text[600];
    CFormat(text, sizeof text,
                  "The pixel aspect ratio is %.3f. When shots with non-square pixels are opened, automatically "
                  "initialize the anamorphic squeeze ratio to the pixel aspect ratio? This answer will be saved as an "
                  "Image Input preference for future shots with non-square pixels. (You can change the preference or "
                  "shot settings later.)",
                  pixel);
    if (AskOnce(kPrefSqueeze, r->BoxOwner(), text, "Auto-set squeeze setting") == 1)
      scene->SetDouble(pixel, A_SHOT, s, ShotF::Squeeze);
  }
  scene->SyncAspects(s, 0);
  // The ratio is compared exactly, so 4096x2048 qualifies and 4096x2050 does not. AskOnce stands
  // last in the condition so that no other size brings up the question.
  if (h > 0 && double(w) / h == 2.0 &&
      AskOnce(kPrefVr, r->BoxOwner(),
              "Is this a 360VR shot? This will be saved as an Image Input preference for future 2:1 "
              "horizontal:vertical resolution shots.",
              "Auto-360VR setting") == 1)
    scene->SetInt(1, A_SHOT, s, ShotF::VrMode);
}

// A field that does not hold an integer reads as 0, so the callers need no type test of their own.
int IntField(QilI* scene, int shot, int field) {
  return scene->GetSafeType(A_SHOT, shot, field) == DT_INT ? scene->GetInt(A_SHOT, shot, field) : 0;
}
}  // namespace

bool ProbeShotImages(ShotSettings* r, bool initial) {
  QilI* scene = r->scene;
  int s = r->shot;
  Reader* reader = scene->OpenShotReader(s, r->path);
  if (!reader) return false;
  r->typeCode = reader->TypeCode();
  // A null reader has no images to count, so the length already in the row is used.
  int n = r->typeCode == kReaderNull ? scene->GetInt(A_SHOT, s, ShotF::FrameCount) : reader->FrameCount();
  r->fieldFactor = scene->GetShotFieldFactor(s);
  r->frames = n * r->fieldFactor;
  FrameReadParams params;
  params.alphaRequest = 1;
  params.depthCode = IntField(scene, s, ShotF::ProcessFormat);
  params.exposureStops = scene->GetSafeType(A_SHOT, s, ShotF::RangeAdjust) == DT_DBL
                             ? scene->GetDouble(A_SHOT, s, ShotF::RangeAdjust)
                             : 0;
  // Start is written before it is read back below, so a new shot probes its frame 0. Start counts
  // fields and the reader counts frames: Start 11 at factor 2 reads frame 5.
  if (initial) scene->SetInt(0, A_SHOT, s, ShotF::Start);
  int f = scene->GetInt(A_SHOT, s, ShotF::Start) / r->fieldFactor;
  ImgBuffer* frame = reader->ReadFrame(f, &params);
  if (!frame) {
    GiveBackReader(reader);
    return false;
  }
  frame->AddRef();
  if (initial) WriteShotDefaults(r, reader, frame, n);

  // A separate alpha sequence supplies the first frame's alpha.
  Str alphaName;
  if (scene->GetSafeType(A_SHOT, s, ShotF::AlphaName) == DT_STR) scene->GetString(&alphaName, A_SHOT, s, ShotF::AlphaName);
  AlphaSequenceLoader alpha;
  int mode = r->typeCode == kReaderImageList ? 1 : r->typeCode == kReaderDNG ? 2 : 3;
  alpha.Setup(r->path, mode, alphaName);
  r->separateAlpha = 0;
  // A named alpha sequence is tried whatever the frame carries. Without a name it is tried only
  // when the frame's alpha format is not 1.
  if (alpha.Mode() != 0 && (!alphaName.IsEmpty() || frame->GetAlphaFormat() != 1)) {
    // The returned name is this function's to free, and it may be null, in which case the shot's
    // path stands in for it.
    char* file = reader->GetFrameFileName(f);
    Str alphaPath = alpha.GetFramePath(f, file ? file : r->path.Text());
    std::free(file);
    if (!alphaPath.IsEmpty() && alpha.LoadFrame(alphaPath.Text(), frame)) r->separateAlpha = 1;
  }
  // Depth and source size come from the frame as read, before preprocessing can replace it. The
  // out sizes further down describe the prepared image.
  r->sourceDepth = frame->GetSourceDepth();
  r->srcWidth = frame->Wid();
  r->srcHeight = frame->Hei();

  // Without a preprocess service both names mean the same image, and the single Release near the
  // end drops the reference taken above.
  ImgBuffer* prepared = frame;
  if (FetchServices().preprocess) {
    FetchSpec spec;
    // The frame goes back into field units here, so Start 11 at factor 2 is prepared as 10, the
    // first field of frame 5.
    FetchSpec::Build(&spec, scene, s, f * r->fieldFactor, TheFramePrefs.rawcache.load() ? EARLY_STAGE : FULL_STAGE);
    PrepSpecHolder holder{&spec};
    prepared = FetchServices().preprocess(&holder, 0, frame, 1);
    // The result is referenced before the frame is released, so the order also holds when
    // preprocessing hands back the image it was given.
    if (prepared) prepared->AddRef();
    frame->Release();
  }
  if (!prepared) {
    r->outWidth = r->outHeight = 0;
    GiveBackReader(reader);
    return false;
  }
  r->alphaBytes = prepared->GetAlphaBytes();
  r->frameBytes = prepared->GetPixelBytes();
  // Any one of these fields makes the alpha part of the stored frame. This has to precede the
  // stereo doubling: 6 bytes of pixels and 2 of alpha become 8, then 16 for both eyes.
  if (IntField(scene, s, ShotF::AlphaLevels) > 1 || IntField(scene, s, ShotF::KeepAlpha) != 0 ||
      IntField(scene, s, ShotF::Channel) == 5)
    r->frameBytes += r->alphaBytes;
  r->outWidth = prepared->Wid();
  r->outHeight = prepared->Hei();
  prepared->Release();
  if (IntField(scene, s, ShotF::StereoType) != 0) {
    r->frameBytes *= 2;
    r->alphaBytes *= 2;
  }
  r->width = r->srcWidth;
  r->height = r->srcHeight;
  GiveBackReader(reader);
  return true;
}

bool ValidateShotFile(QilI* scene, int shot, HWND owner, Str* path) {
  // The pool may name a numbered image's reader by its list; the shot keeps
  // the file the user chose unless the check moved the list elsewhere.
  Str probe(*path);
  ShowIndexingMessage(scene, 0);
  Reader* reader = shot < 0 ? ReaderPool::Open(&probe) : scene->OpenShotReader(shot, probe);
  // The message is withdrawn before the null test, so a failed open does not leave it standing.
  ShowIndexingMessage(scene, 1);
  if (!reader) return true;
  // The snapshot is taken after the open, so a name changed by opening is not mistaken for a
  // relocation.
  const Str opened(probe);
  if (reader->CheckRelocated(owner, &probe) < 0) {
    // A declined reader is deleted outright instead of being given back for reuse.
    delete reader;
    return false;
  }
  if (probe != opened) *path = probe;
  GiveBackReader(reader);
  return true;
}

bool OpenShot(QilI* scene, int shot, HWND owner, Str* pathIn, int noDialog) {
  Str local;
  Str* path = pathIn ? pathIn : &local;
  if (path->IsEmpty()) {
    // Only a path chosen here goes through the file check. A path passed in by the caller skips
    // both steps.
    if (!ChooseShotFileHook || !ChooseShotFileHook(owner, path)) return false;
    if (!ValidateShotFile(scene, shot, owner, path)) return false;
    if (shot < 0) return true;
  }
  if (shot < 0) return true;
  ShotSettings r;
  r.scene = scene;
  r.owner = owner;
  r.shot = shot;
  r.path = *path;
  r.fieldFactor = scene->GetShotFieldFactor(shot);
  // Read now because the probe rewrites the shot's aspects.
  r.aspectBefore = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  double unit = PrefDouble(kPrefPlateUnits);
  r.unitFactor = unit > 0 ? unit : 1.0;
  // The hold has to surround the probe, which writes defaults before it knows whether the frame
  // can be prepared. Cancel takes those writes back.
  scene->Begin(QM_BEGIN_TAG);
  if (!ProbeShotImages(&r, true)) {
    scene->Cancel();
    return false;
  }
  scene->SetString(path->Text(), A_SHOT, shot, ShotF::Name);
  scene->SyncAspects(shot, 0);
  scene->Accept("Shot defaults");
  scene->ResyncShots();
  // The defaults are already an accepted change at this point, so a false result from the settings
  // step does not withdraw them here.
  if (noDialog || !EditShotHook) return true;
  return EditShotHook(scene, shot, owner, 0, 0);
}

void FlushShotImages(QilI* scene, int shot) {
  // This must be sampled before the reopen, which may turn a shot without images into one that has
  // them.
  const bool hadImages = ReadsImages(scene->GetShotImages(shot));
  scene->ReopenShot(shot);
  ShotImages* images = scene->GetShotImages(shot);
  if (!ReadsImages(images)) return;
  Reader* reader = images->reader;
  const int n = reader->FrameCount();
  if (n <= 0) return;
  // Images that read already, of the length the shot says, leave the
  // user's range and aspect alone.
  if (hadImages && IntField(scene, shot, ShotF::FrameCount) == n) return;
  const int frames = n * scene->GetShotFieldFactor(shot);
  const double aspect = ReaderImageAspect(reader);
  // When the row already holds these values no change is opened, so nothing is added to the undo
  // history.
  if (IntField(scene, shot, ShotF::FrameCount) == n && IntField(scene, shot, ShotF::Stop) == frames - 1 &&
      scene->GetDouble(A_SHOT, shot, ShotF::ReferenceAspect) == aspect)
    return;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(n, A_SHOT, shot, ShotF::FrameCount);
  // The user's Start survives if it still lies in the clip: with 50 frames at factor 1, 49 stays
  // and 60 goes back to 0.
  if (IntField(scene, shot, ShotF::Start) > frames - 1) scene->SetInt(0, A_SHOT, shot, ShotF::Start);
  scene->SetInt(frames - 1, A_SHOT, shot, ShotF::Stop);
  scene->SetDouble(aspect, A_SHOT, shot, ShotF::ReferenceAspect);
  scene->SyncAspects(shot, 0);
  scene->Accept("Shot images read");
  // The shot's frame fetcher is sized by its range.
  scene->ReopenShot(shot);
  RefitShotViews(scene);
}

// The file is opened and the counts are agreed before any camera is made, so a refusal up to that
// point leaves no right eye behind. No hold is opened here; the writes belong to whatever change
// the caller has open.
int AddStereoPartnerShot(QilI* scene, HWND owner, int left, int* newShot, Str* rightPath) {
  *newShot = -1;
  Str path;
  if (rightPath && !rightPath->IsEmpty()) {
    scene->SetInt(1, A_SHOT, left, ShotF::StereoType);
    path = *rightPath;
  } else {
    if (scene->GetInt(A_SHOT, left, ShotF::StereoType) != 1) return -1;
    // Shot -1 makes OpenShot stop after choosing and checking the file, so this call only fills in
    // path.
    if (!OpenShot(scene, -1, owner, &path, 1)) return -1;
  }
  ShowIndexingMessage(scene, 0);
  Reader* reader = ReaderPool::Open(&path);
  ShowIndexingMessage(scene, 1);
  if (!reader) return -1;
  int right = reader->FrameCount();
  GiveBackReader(reader);
  int leftCount = scene->GetInt(A_SHOT, left, ShotF::FrameCount);
  // A difference of one frame passes without a question: 100 against 101 goes through, 100 against
  // 102 asks.
  if (std::abs(leftCount - right) >= 2) {
    char text[200];
    std::snprintf(text, sizeof text, "Stereo frame counts are L:%d, R:%d. Will use %d.", leftCount, right,
                  leftCount < right ? leftCount : right);
    if (MessageBox(owner, text, "Quillmere", MB_OKCANCEL) != IDOK) return -1;
  }
  ObjRef camera = scene->NewCamera();
  scene->SyncCache();
  int n = scene->GetInt(A_OBJ, camera.row, ObjF::Shot);
  *newShot = n;
  // The new row is the left row's copy, keeping its own spline list.
  NodeHdr* splines = scene->GetSafeType(A_SHOT, n, ShotF::Splines) != DT_NUL
                         ? scene->GetNode(A_SHOT, n, ShotF::Splines)->Clone()
                         : nullptr;
  // This replaces the whole row, so the splines had to be cloned beforehand, and whatever must
  // differ from the left eye is written afterwards.
  scene->PutNode(scene->GetNode(A_SHOT, left)->Clone(), A_SHOT, n);
  if (splines) scene->PutNode(splines, A_SHOT, n, ShotF::Splines);
  int64_t uid = CurrentTimeStamp();
  // The copy carries the left shot's id, so a fresh one is needed to tell the two rows apart.
  scene->Set(DT_LONG, &uid, 8, A_SHOT, n, ShotF::UniqueId);
  char name[32];
  int leftCamera = scene->GetShotCamera(left);
  if (leftCamera >= 0) {
    // Both names use the left row's number counted from 1, so row 0 gives LeftCam01 and
    // RightCam01.
    std::snprintf(name, sizeof name, "LeftCam%02d", left + 1);
    scene->SetString(name, A_OBJ, leftCamera, ObjF::Name);
  }
  std::snprintf(name, sizeof name, "RightCam%02d", left + 1);
  scene->SetString(name, A_OBJ, camera.row, ObjF::Name);
  scene->SetInt(PrefColor(kRightCameraColour), A_OBJ, camera.row, ObjF::Color);
  scene->SetString(path.Text(), A_SHOT, n, ShotF::Name);
  scene->SetInt(2, A_SHOT, n, ShotF::StereoType);
  scene->SetInt(right, A_SHOT, n, ShotF::FrameCount);
  // The field factor is read from the copied row. Both eyes then share the earlier end: 100 right
  // frames at factor 1 give 99, and a left Stop of 89 brings both to 89.
  int end = right * scene->GetShotFieldFactor(n) - 1;
  int leftStop = scene->GetInt(A_SHOT, left, ShotF::Stop);
  if (leftStop < end) end = leftStop;
  scene->SetInt(end, A_SHOT, left, ShotF::Stop);
  scene->SetInt(end, A_SHOT, n, ShotF::Stop);
  scene->InterpolateObjPath(camera, 1, 1);
  scene->InterpolateObjFOV(camera, 1, 1);
  scene->ResyncShots();
  if (rightPath) *rightPath = path;
  return 1;
}
