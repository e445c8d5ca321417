// A shot's frame metadata by attribute name: the value under the key in the
// metadata of the shot's (preprocessed) image at the script's frame, as
// text or read as a number.
#include <cstdlib>

#include "scene/qili.h"
#include "core/base/localefree.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

TmsRef* QilShotMetaThing::GetAttr(const char* name, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return GetAttr(name, at); });
  QilI* db = interp ? interp->scene : nullptr;
  Str text;
  if (db && row >= 0 && row < db->GetSafeCount(A_SHOT))
    db->GetShotFrameMetaByKey(row, interp->CurrentFrame(), name, &text);
  if (second == 0) return NewStringThing(interp, text.Text(), at);
  // The C conversion: "1/50" reads 1, a text that starts with no number 0.
  return NewDoubleThing(interp, at, CStrtod(text.Text(), nullptr));
}
