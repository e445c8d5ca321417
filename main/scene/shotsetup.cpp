#include "scene/shotsetup.h"

#include <cmath>
#include <cstring>

#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {
// The first number of that name in the preset; false without one.
bool Number(const WFPreset* p, const char* name, double* out) {
  for (int i = 0; i < p->ValueCount(); ++i) {
    const WFValue* v = p->Value(i);
    if (v->name && std::strcmp(v->name, name) == 0) {
      if (v->valuetype != WFVT_dbl) return false;  // a hand-edited value of another type counts as absent
      *out = v->dval;
      return true;
    }
  }
  return false;
}

int64_t Linked(QilI* scene, int shot) {
  int64_t uid = 0;
  if (scene->GetSafeType(A_SHOT, shot, ShotF::OriginalPresetId) == DT_LONG)
    scene->Get(DT_LONG, &uid, 8, A_SHOT, shot, ShotF::OriginalPresetId);
  return uid;
}
}  // namespace

WFPreset* FindShotSetupsFolder(int noCreate) {
  if (!TheWFPStore || TheWFPStore->NSource() <= WFSRC_USER) return nullptr;
  WFPreset* current =
      TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Current", "CompletePreset", noCreate);
  return current ? TheWFPStore->FindChild(current, "Shot Setups", "Shot Setups", noCreate) : nullptr;
}

// A vector, not a Tab: a Tab copies bitwise and never destroys, so a long
// (heap) name would be freed with its temporary or shared with the preset.
void FillShotSetupList(std::vector<Str>* out) {
  out->clear();
  out->emplace_back("Apply Image Format Preset");
  if (WFPreset* folder = FindShotSetupsFolder(1))
    for (int i = 0; i < folder->ChildCount(); ++i) out->push_back(folder->Child(i)->name);
  out->emplace_back("Load preset");
  out->emplace_back("Update preset");
  out->emplace_back("Save As preset");
}

int ShotSetupSelection(QilI* scene, int shot) {
  WFPreset* folder = FindShotSetupsFolder(1);
  int64_t uid = Linked(scene, shot);
  if (!folder || uid == 0) return 0;
  for (int i = 0; i < folder->ChildCount(); ++i)
    if (folder->Child(i)->uid == uid) return i + 1;
  return 0;
}

WFPreset* LinkedShotSetup(QilI* scene, int shot) {
  const int64_t uid = Linked(scene, shot);
  return uid != 0 && TheWFPStore ? TheWFPStore->FindByUid(uid) : nullptr;
}

void ApplyShotSetup(QilI* scene, int shot, const WFPreset* preset) {
  double v;
  if (Number(preset, "aspect", &v)) scene->SetDouble(v, A_SHOT, shot, ShotF::ReferenceAspect);
  if (Number(preset, "backplate_width", &v)) scene->SetDouble(v, A_SHOT, shot, ShotF::RawBackPlateWidth);
  if (Number(preset, "squeeze", &v)) scene->SetDouble(v, A_SHOT, shot, ShotF::Squeeze);
  if (Number(preset, "frames_per_second", &v)) scene->SetDouble(v, A_SHOT, shot, ShotF::Rate);
  if (Number(preset, "roll", &v)) {
    if (v != 0) {
      scene->SetDouble(v, A_SHOT, shot, ShotF::RollingShutter);
      scene->SetInt(1, A_SHOT, shot, ShotF::EnableRolling);
    } else {
      scene->SetInt(0, A_SHOT, shot, ShotF::EnableRolling);  // the readout stays
    }
  }
  if (Number(preset, "interlace", &v)) scene->SetInt(static_cast<int>(std::lround(v)), A_SHOT, shot, ShotF::Interlace);
  int64_t uid = preset->uid;
  scene->Set(DT_LONG, &uid, 8, A_SHOT, shot, ShotF::OriginalPresetId);
  scene->SyncAspects(shot, 0);
}

void WriteShotSetupValues(QilI* scene, int shot, WFPreset* preset) {
  bool rolling = scene->GetSafeType(A_SHOT, shot, ShotF::EnableRolling) == DT_INT &&
                 scene->GetInt(A_SHOT, shot, ShotF::EnableRolling) != 0;
  double roll = rolling && scene->GetSafeType(A_SHOT, shot, ShotF::RollingShutter) == DT_DBL
                    ? scene->GetDouble(A_SHOT, shot, ShotF::RollingShutter)
                    : 0;
  preset->PutValue(WFValue::NewDbl("aspect", scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)));
  preset->PutValue(WFValue::NewDbl("backplate_width", scene->GetDouble(A_SHOT, shot, ShotF::RawBackPlateWidth)));
  preset->PutValue(WFValue::NewDbl("squeeze", scene->GetDouble(A_SHOT, shot, ShotF::Squeeze)));
  preset->PutValue(WFValue::NewDbl("frames_per_second", scene->GetDouble(A_SHOT, shot, ShotF::Rate)));
  preset->PutValue(WFValue::NewDbl("roll", roll));
  preset->PutValue(WFValue::NewDbl("interlace", scene->GetInt(A_SHOT, shot, ShotF::Interlace)));
}

WFPreset* SaveShotSetup(QilI* scene, int shot, WFPreset* folder, const char* name) {
  if (!folder || !name || !*name) return nullptr;
  WFPreset* preset = nullptr;
  for (int i = 0; i < folder->ChildCount() && !preset; ++i) {
    WFPreset* kid = folder->Child(i);
    if (std::strcmp(kid->name.Text(), name) == 0 && std::strcmp(kid->type.Text(), kShotSetupType) == 0) preset = kid;
  }
  if (preset) {
    for (int k = preset->ValueCount() - 1; k >= 0; --k) preset->DeleteValue(k);
  } else {
    preset = new WFPreset();
    preset->SetName(name);
    preset->SetType(kShotSetupType);
    folder->InsertChild(preset, -1);
  }
  WriteShotSetupValues(scene, shot, preset);
  return preset;
}
