// Stand-in: see prepshot_standin.h.
#include "prep/prepshot_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

// Any direction other than 0 copies from the reference aspect instead. Each branch reads its
// source once and writes only the other two fields, so afterwards all three hold the same double,
// say 1.5 in each.
void SyncShotAspects(ShotAccess* shots, int shot, int direction) {
  Scene* db = shots->Qil();
  if (direction == 0) {
    double aspect = db->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
    db->SetDouble(aspect, A_SHOT, shot, ShotF::PaddedAspect);
    db->SetDouble(aspect, A_SHOT, shot, ShotF::ReferenceAspect);
  } else {
    double aspect = db->GetDouble(A_SHOT, shot, ShotF::ReferenceAspect);
    db->SetDouble(aspect, A_SHOT, shot, ShotF::PaddedAspect);
    db->SetDouble(aspect, A_SHOT, shot, ShotF::ImageAspect);
  }
}

double ShotHorizontalPadding(ShotAccess*, int) { return 0; }

bool GetConfigValue(int, int, double*) { return false; }

void ApplyAutoTrackPreset(QilI*, ObjRef) {}
