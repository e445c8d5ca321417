#include "ui/typedframe.h"

#include <algorithm>
#include <climits>

#include "core/base/str.h"
#include "core/dlgstr.h"
#include "core/typednumber.h"
#include "platform/kernel.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

void GoToTypedFrame(QilI* scene, HWND dialog, int field) {
  Str text;
  GetDlgItemStr(dialog, field, &text);
  const int offset = scene->GetShotFrameUIOffset(scene->activeShot);
  int typed = 0;
  if (ReadTypedFrame(text.Text(), scene->currentFrame + offset, &typed)) {
    const long long frame = static_cast<long long>(typed) - offset;
    SetCurrentFrame(scene, static_cast<int>(std::clamp<long long>(frame, INT_MIN, INT_MAX)));
  } else {
    MessageBeep(4096);
  }
  UpdateAllViews(scene, 0);
}
