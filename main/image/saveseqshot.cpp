/*
 * Fills a Save Sequence job from a shot, stores its settings back, and runs it under an undo hold.
 * The "imp:" text links the first two: StoreToShot writes it and InitForShot parses it.
 * SaveSequenceDirect opens the hold, applies the named prep set, writes, then rolls the scene
 * back, so the prep set's changes last just for the run.
 */
#include "image/saveseqshot.h"

#include <cstdio>
#include <cstring>

#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

SaveSeqJob TheSaveSeqJob;

namespace {

OutputPrepSetHook PrepSetHook;

void ShotString(QilI* scene, int shot, int field, Str* out) { scene->GetString(out, A_SHOT, shot, field); }

// Without images the size stays 0 x 0 and the pixel aspect falls back to 1.0, which also avoids
// dividing by zero. A 720 x 576 shot with image aspect 1.3333 gives 576 * 1.3333 / 720 = 1.0667.
void TakeShotSize(QilI* scene, int shot, SaveSeqJob* job) {
  int w = 0, h = 0;
  if (ShotImages* images = scene->GetShotImages(shot)) images->GetSize(&w, &h);
  job->width = w;
  job->height = h;
  const double aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  job->pixelAspect = w > 0 ? h * aspect / w : 1.0;
}

// The layout must match the sscanf in InitForShot.
void SettingsText(const SaveSeqJob* job, Str* out) {
  out->Printf("imp: %d,%d,%d,<%s>", job->rgb, job->alpha, job->meshes, job->outputPrepset.Text());
}

}  // namespace

void InstallOutputPrepSetHook(const OutputPrepSetHook& hook) { PrepSetHook = hook; }

void SaveSeqJob::InitForShot(QilI* scene, int shot, SaveSeqJob* job) {
  job->scene = scene;
  job->shot = shot;
  TakeShotSize(scene, shot, job);
  job->frameRate = scene->GetDouble(A_SHOT, shot, ShotF::Rate);
  const int interlace = scene->GetInt(A_SHOT, shot, ShotF::Interlace);
  if (interlace == 1 || interlace == 2) job->frameRate *= 0.5;
  ShotString(scene, shot, ShotF::RenderFile, &job->outputPath);
  ShotString(scene, shot, ShotF::RenderCompression, &job->compression);
  if (job->compression.IsEmpty() && TheWFPrefs) TheWFPrefs->GetString(&job->compression, kPrefSaveSeqCompression);
  job->rgb = 1, job->alpha = 0, job->meshes = 0;
  job->outputPrepset.Empty();
  Str settings;
  ShotString(scene, shot, ShotF::RenderSettings, &settings);
  char prepset[201] = {};
  // Fields that do not parse keep the values set above, so an empty text leaves RGB on, alpha and
  // meshes off. An empty name, "<>", leaves prepset as zeros. The limit of 200 leaves room for the
  // terminator in the 201-byte array.
  std::sscanf(settings.Text(), "imp: %d,%d,%d,<%200[^>]>", &job->rgb, &job->alpha, &job->meshes, prepset);
  job->outputPrepset = prepset;
}

void SaveSeqJob::StoreToShot(SaveSeqJob* job) {
  if (job->autoStart) return;
  QilI* scene = job->scene;
  Str settings, path, compression, stored;
  SettingsText(job, &settings);
  ShotString(scene, job->shot, ShotF::RenderFile, &path);
  ShotString(scene, job->shot, ShotF::RenderCompression, &compression);
  ShotString(scene, job->shot, ShotF::RenderSettings, &stored);
  // Nothing changed means no hold is begun, so no empty undo step appears; the preference below is
  // left alone too.
  if (path == job->outputPath.Text() && compression == job->compression.Text() && stored == settings.Text()) return;
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString(job->outputPath, A_SHOT, job->shot, ShotF::RenderFile);
  scene->SetString(job->compression, A_SHOT, job->shot, ShotF::RenderCompression);
  scene->SetString(settings, A_SHOT, job->shot, ShotF::RenderSettings);
  scene->Accept("Save Sequence Settings");
  if (job->compression.IsEmpty() || !TheWFPrefs || !TheWFPStore || !TheWFPrefs->GetInt(kPrefSaveSeqKeepLast)) return;
  Str current;
  TheWFPrefs->GetString(&current, kPrefSaveSeqCompression);
  if (current == job->compression.Text()) return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString(job->compression, kPrefSaveSeqCompression);
  TheWFPStore->Accept("Save sequence compression settings");
}

int FindOutputPrepSet(QilI* scene, const SaveSeqJob* job) {
  const int n = scene->GetSafeCount(A_PREPSET);
  for (int r = 0; r < n; ++r) {
    if (scene->GetInt(A_PREPSET, r, PrepF::Shot) != job->shot) continue;
    Str name;
    scene->GetString(&name, A_PREPSET, r, PrepF::Name);
    if (name != job->outputPrepset.Text()) continue;
    // The first name match decides: if that set is already active the search ends with -1, without
    // trying later rows.
    return scene->GetInt(A_PREPSET, r, PrepF::Active) == 0 ? r : -1;
  }
  return -1;
}

void ApplyOutputPrepSet(QilI* scene, SaveSeqJob* job) {
  const int set = FindOutputPrepSet(scene, job);
  if (set < 0 || !PrepSetHook.apply) return;
  PrepSetHook.apply(scene, job->shot, set);
  // Applying the set can change the shot's images and aspect, so the size read by InitForShot may
  // be stale.
  TakeShotSize(scene, job->shot, job);
}

bool OpenSaveSeqHold(QilI* scene) {
  if (scene->holding) {
    scene->SetSubStart();
    return true;
  }
  scene->Begin(QM_BEGIN_TAG);
  return false;
}

void CloseSaveSeqHold(QilI* scene, bool marked) {
  if (marked) {
    scene->RevertToSubStart();
    return;
  }
  scene->Cancel();
  if (scene->holding) scene->Cancel();
}

int SaveSequenceDirect(QilI* scene, SaveSeqJob* job) {
  // The returned flag must reach CloseSaveSeqHold, which picks between reverting to the mark and
  // cancelling. Write's result is kept first, so the scene is rolled back after a failure as well.
  const bool marked = OpenSaveSeqHold(scene);
  ApplyOutputPrepSet(scene, job);
  const int result = SaveSeqJob::Write(scene, job);
  CloseSaveSeqHold(scene, marked);
  return result;
}
