// The script dialog's picks and overlay groups.
#include "script/dialoggraphics.h"

#include <cstring>

#include "camview/cammouseoverlay.h"
#include "camview/overlaypoints.h"
#include "platform/message.h"
#include "scene/qili.h"
#include "script/camtamsel.h"
#include "script/dialogthing.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// Argument i as text ("" when missing); the caller frees nothing.
struct TextArg {
  TextArg(Tab<TmsRef*>& args, int i) {
    if (i < args.Count() && args[i]) args[i]->ToStr(text);
  }
  operator const char*() const { return text.Text(); }
  Str text;
};

uint32_t ColourArg(Tab<TmsRef*>& args, int i) {
  if (i >= args.Count() || !args[i]) return 0;
  return static_cast<uint32_t>(TmsToInt(args[i]->ToDouble()));
}

// A point argument; anything else counts as (0, 0).
void PointArg(Tab<TmsRef*>& args, int i, double out[2]) {
  double c[12] = {};
  TmsRef* v = i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr;
  if (v && std::strcmp(v->TypeName(), "Point") == 0) v->GetComponents(c);
  out[0] = c[0], out[1] = c[1];
}

// 1 with the answer in *out when the method is one of these, else 0.
int CallGraphics(DialogObjectThing* d, const char* method, Tab<TmsRef*>& args, int at, TmsRef** out) {
  Tamsel* in = d->interp;
  QilI* scene = d->scene;
  HWND dialog = d->window;
  const std::string name = method;
  const int kind = name == "PickPoint" ? kPickPoint
                   : name == "PickRectangle" ? kPickRectangle
                   : name == "PickGraphic" ? kPickGraphic
                                             : -1;
  if (kind > 0) {
    if (!d->detached || !d->window)
      Tamsel::ExecError(in, "Dialog must be detached and open to pick", at);
    else
      TamselCamOverlay::Install(scene, dialog, in, kind, TextArg(args, 0), TextArg(args, 1));
    return 1;
  }
  if (name == "PickCancel") {
    if (!d->detached || !d->window)
      Tamsel::ExecError(in, "Dialog must be detached and open to pick", at);
    else
      TamselCamOverlay::Install(scene, dialog, in, kPickCancel, "", "");
    return 1;
  }
  if (name == "SetGraphicsOwner") {
    TextArg owner(args, 0);
    if (!owner.text.IsEmpty()) in->graphicsOwner = owner.text;
    return 1;
  }
  if (!scene) return 0;
  const char* owner = in->graphicsOwner.Text();
  CamOverlayPoints* groups = GetCamOverlayPoints(scene);
  int result = 0;
  if (name == "AddGroup") {
    result = groups->Add(owner, TextArg(args, 0), ColourArg(args, 1));
  } else if (name == "AddGroupLine") {
    double a[2], b[2];
    PointArg(args, 1, a);
    PointArg(args, 2, b);
    result = groups->AddLine(owner, TextArg(args, 0), a, b);
  } else if (name == "SetGroupColor") {
    result = groups->SetColor(owner, TextArg(args, 0), ColourArg(args, 1));
  } else if (name == "SetGroupOverlayMask") {
    QilImageThing* mask = args.Count() > 1 ? AsImageThing(args[1]) : nullptr;
    result = groups->SetMask(owner, TextArg(args, 0), mask ? mask->image : nullptr);
  } else if (name == "ClearGroup") {
    result = groups->Clear(owner, TextArg(args, 0));
  } else if (name == "RemoveGroup") {
    result = groups->Delete(owner, TextArg(args, 0));
  } else if (name == "DoesGroupExist") {
    result = groups->Find(owner, TextArg(args, 0)) >= 0 ? 1 : 0;
  } else {
    return 0;
  }
  *out = NewDoubleThing(in, at, result);
  return 1;
}

// The dialog closes: every group of the interpreter's owner goes, its
// overlay leaves without the end call, and the views refresh later.
void CloseGraphics(DialogObjectThing* d) {
  QilI* scene = d->scene;
  if (!scene) return;
  if (scene->overlayPoints) scene->overlayPoints->Delete(d->interp->graphicsOwner.Text(), "*");
  TamselCamOverlay::RemoveForInterpreter(scene, d->interp);
  if (scene->mainWindow) PostMessage(scene->mainWindow, WMU_DEFERREDREFRESH, 0, 0);
}

}  // namespace

void InstallDialogGraphics() {
  DialogGraphicsCallHook = CallGraphics;
  DialogGraphicsCloseHook = CloseGraphics;
}
