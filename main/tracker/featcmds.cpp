/*
 * Edits the per-frame skip flags, blip ties and model settings held in the scene, and calls the
 * blip finder, linker and peeler in the order their results depend on. The scene is the only store
 * shared between the calls, apart from the hook that supplies the model list. Changes to a frame
 * run through the same pattern: alter its flag or blips, link that frame where it takes part, then
 * link the next unskipped frame again, because its links point back across the change. Whole-shot
 * work assigns masks first, then links, then peels.
 */
#include "tracker/featcmds.h"

#include <algorithm>

#include "core/base/win32.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prep/config/configtab.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/blipaxs.h"
#include "tracker/blipmax.h"
#include "tracker/linkage.h"
#include "tracker/megapeel.h"

namespace {

// The type is checked before the read, so a field that is absent or holds something other than an
// integer gives `otherwise`.
int IntOr(QilI* s, int otherwise, int a0, int a1, int a2) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : otherwise;
}

// The flags are one byte per frame, indexed by frame number. A shot without the list first gets
// one holding a single 0, so that the write below has a list to go into.
void WriteSkip(QilI* s, int shot, int frame, char on) {
  if (s->GetSafeType(A_SHOT, shot, ShotF::FrameBytes) != DT_LIS) {
    const char none = 0;
    s->NewList(DT_CHAR, &none, 1, A_SHOT, shot, ShotF::FrameBytes);
  }
  s->Set(DT_CHAR, &on, 1, A_SHOT, shot, ShotF::FrameBytes, frame);
}

}  // namespace

std::vector<BlipModel> (*BlipModelsHook)() = nullptr;

// The fallbacks 0 here and -1 for the last frame make an empty range, so loops from first to last
// do nothing on a shot without these fields.
int ShotFirstFrame(QilI* scene, int shot) { return IntOr(scene, 0, A_SHOT, shot, ShotF::Start); }
int ShotLastFrame(QilI* scene, int shot) { return IntOr(scene, -1, A_SHOT, shot, ShotF::Stop); }

int NextLinkedFrame(QilI* scene, int shot, int frame, int last) {
  for (int d = frame + 1; d <= last; ++d)
    if (!scene->IsShotFrameSkipped(shot, d)) return d;
  return -1;
}

void ToggleSkipFrame(QilI* scene, int shot, int b) {
  const int e = ShotLastFrame(scene, shot);
  // The old state must be read before the flag is flipped, since it decides which kind of
  // re-linking follows.
  const bool wasSkipped = scene->IsShotFrameSkipped(shot, b);
  WriteSkip(scene, shot, b, wasSkipped ? 0 : 1);
  // The search starts at b + 1, so the flag just written for b has no influence on d.
  const int d = b >= e ? -1 : NextLinkedFrame(scene, shot, b, e);
  if (wasSkipped) {
    if (d < 0) {
      LinkBlipsForShot(scene, shot, b, b);
      return;
    }
    // Linking d back to b needs blips on both sides, so a frame that has none gets them before
    // either link call. When d has none either, nothing is computed here.
    if (BlipCount(scene, shot, d) > 0 && BlipCount(scene, shot, b) == 0) FindBlipsInFrame(scene, shot, b, nullptr);
    LinkBlipsForShot(scene, shot, b, b);
    LinkBlipsForShot(scene, shot, d, d);
    return;
  }
  // With 10, 11 and 12 in use, skipping 11 clears the links of 11 and links 12 again, now with 11
  // passed over.
  ClearFrameLinks(scene, shot, b);
  if (d >= 0) LinkBlipsForShot(scene, shot, d, d);
}

void ReblipFrame(QilI* scene, int shot, int frame) {
  FindBlips(scene, shot, frame, frame);
  LinkBlipsForShot(scene, shot, frame, frame);
  // The next linked frame's `previous` fields index the list just replaced.
  const int d = NextLinkedFrame(scene, shot, frame, ShotLastFrame(scene, shot));
  if (d >= 0) LinkBlipsForShot(scene, shot, d, d);
}

void ClearSkipTrack(QilI* scene, int shot, int from, bool all) {
  const int start = all ? ShotFirstFrame(scene, shot) : from;
  const int e = ShotLastFrame(scene, shot);
  // Each flag is cleared through the toggle so that links are repaired as well. This has to come
  // before the list is shortened, because the toggle reads and writes the flags.
  for (int f = start; f <= e; ++f)
    if (scene->IsShotFrameSkipped(shot, f)) ToggleSkipFrame(scene, shot, f);
  if (scene->GetSafeType(A_SHOT, shot, ShotF::FrameBytes) != DT_LIS) return;
  // A negative `from` keeps nothing, just as `all` does. With 50 flags and `from` 20, the 30
  // entries starting at index 20 are deleted.
  const int keep = all ? 0 : std::max(0, from);
  const int count = scene->GetCount(A_SHOT, shot, ShotF::FrameBytes);
  if (count > keep) scene->Delete(count - keep, A_SHOT, shot, ShotF::FrameBytes, keep);
}

int MakeSelectedGolden(QilI* scene, int object) {
  int changed = 0;
  for (int t = 0, n = scene->TrackerCount(); t < n; ++t) {
    if (IntOr(scene, 0, A_TRACKER, t, TrkF::Selected) == 0) continue;
    // The fallback owner of -1 keeps a tracker without an owner field out of the count for any
    // real object row.
    if (IntOr(scene, -1, A_TRACKER, t, TrkF::Owner) != object) continue;
    scene->SetInt(-1, A_TRACKER, t, TrkF::BlipSource);
    scene->SetInt(-1, A_TRACKER, t, TrkF::BlipFrame);
    ++changed;
  }
  return changed;
}

std::vector<MotionConfig> MotionConfigs() {
  Tab<uint32_t> ids;
  ConfigTable::ListConfigs(ConfigCode("tfcc"), &ids);
  std::vector<MotionConfig> out;
  for (int i = 0; i < ids.Count(); ++i) {
    // The table may have no name text for a configuration; the null is replaced before a Str is
    // built from it.
    const char* name = ConfigTable::GetText(ids[i], ConfigCode("name"));
    out.push_back({ids[i], Str(name ? name : "")});
  }
  return out;
}

std::vector<BlipModel> BlipFindingModels() { return BlipModelsHook ? BlipModelsHook() : std::vector<BlipModel>{}; }

int NeuralNetPosition(QilI* scene, int shot) {
  Str name;
  if (scene->GetSafeType(A_SHOT, shot, ShotF::NnModel) == DT_STR) scene->GetString(&name, A_SHOT, shot, ShotF::NnModel);
  if (name.IsEmpty()) return 0;
  const std::vector<BlipModel> models = BlipFindingModels();
  // Position 0 stands for no model, hence the + 1: the model at index 2 is shown at position 3.
  // The first of two equal names wins.
  for (size_t k = 0; k < models.size(); ++k)
    if (models[k].name == name.Text()) return static_cast<int>(k) + 1;
  return 0;
}

int StoreNeuralNetChoice(QilI* scene, int shot, int selection) {
  const std::vector<BlipModel> models = BlipFindingModels();
  // The pointer refers into the local `models`, which therefore has to outlive every use of
  // `chosen` below.
  const BlipModel* chosen =
      selection >= 1 && selection <= static_cast<int>(models.size()) ? &models[selection - 1] : nullptr;
  const char* name = chosen ? chosen->name.Text() : "";
  Str current;
  if (scene->GetSafeType(A_SHOT, shot, ShotF::NnModel) == DT_STR) scene->GetString(&current, A_SHOT, shot, ShotF::NnModel);
  if (current == name) return 0;  // the same model: nothing to store
  scene->SetString(name, A_SHOT, shot, ShotF::NnModel);
  if (!chosen) return 0;
  // The parameters sit in the six fields directly after the model name, so the offsets 1 to 6
  // depend on that field order. They are written only when the model changes; choosing the stored
  // one again leaves them as they are.
  scene->SetInt(chosen->tileWidth, A_SHOT, shot, ShotF::NnModel + 1);
  scene->SetInt(chosen->tileHeight, A_SHOT, shot, ShotF::NnModel + 2);
  scene->SetInt(chosen->tilesPerBatch, A_SHOT, shot, ShotF::NnModel + 3);
  scene->SetDouble(chosen->minAmplitude, A_SHOT, shot, ShotF::NnModel + 4);
  scene->SetDouble(chosen->minContrast, A_SHOT, shot, ShotF::NnModel + 5);
  scene->SetDouble(chosen->density, A_SHOT, shot, ShotF::NnModel + 6);
  return 1;
}

bool SplinesChanged(QilI* scene) { return IntOr(scene, 0, A_SCENE, ScnF::RotoChanges, -1) != 0; }

void SetSplinesChanged(QilI* scene, int on) {
  // Both sides are compared as true or false, so going from one non-zero value to another writes
  // nothing.
  if (SplinesChanged(scene) != (on != 0)) scene->SetInt(on, A_SCENE, ScnF::RotoChanges);
}

LinkAnswer SplinesLinkAnswer(QilI* scene, int (*ask)(void* context), void* context) {
  if (!SplinesChanged(scene)) return LinkAnswer::kNoLink;
  // Without a callback there is nobody to ask, and the answer is to link, as with the preference
  // off.
  if (!PrefInt(kPrefAskAboutLink) || !ask) return LinkAnswer::kLink;
  switch (ask(context)) {
    case IDYES: return LinkAnswer::kLink;
    case IDNO: return LinkAnswer::kNoLink;
    default: return LinkAnswer::kCancel;
  }
}

void RelinkShot(QilI* scene, int shot) {
  const int first = ShotFirstFrame(scene, shot), last = ShotLastFrame(scene, shot);
  // Masks are applied before linking so that the links are made from blips with their current mask
  // assignment.
  AssignBlipsToMasks(scene, shot, first, last);
  SetSplinesChanged(scene, 0);
  LinkBlipsForShot(scene, shot, first, last);
}

void PeelShot(QilI* scene, int shot, bool link) {
  // Linking precedes the loop because it covers the whole shot once, while peeling goes object by
  // object.
  if (link) RelinkShot(scene, shot);
  for (int o = 0, n = scene->GetSafeCount(A_OBJ); o < n; ++o)
    if (IntOr(scene, -1, A_OBJ, o, ObjF::Shot) == shot) RunPeel(scene, o);
}
