// The script dialog's picks and overlay groups.
#include "script/dialoggraphics.h"

#include <cstring>
#include <string>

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

// What each method takes: its argument count (up to `maxArgs`) and how many
// of the first arguments must give text (names, patterns, function names).
// A call outside these is a bad call of the dialog object.
struct GraphicsMethod {
  const char* name;
  int minArgs, maxArgs, texts;
};
constexpr GraphicsMethod kGraphicsMethods[] = {
    {"PickPoint", 2, 2, 2},      {"PickRectangle", 2, 2, 2}, {"PickGraphic", 2, 2, 2},
    {"PickCancel", 0, 0, 0},     {"SetGraphicsOwner", 1, 1, 1},
    {"AddGroup", 2, 2, 1},       {"AddGroupLine", 3, 3, 1},  {"SetGroupColor", 2, 2, 1},
    // Without the image the groups lose theirs; a second argument must be
    // an image object.
    {"SetGroupOverlayMask", 1, 2, 1},
    {"ClearGroup", 1, 1, 1},     {"RemoveGroup", 1, 1, 1},   {"DoesGroupExist", 1, 1, 1},
};

// 0 when the method is none of these, -1 when the call does not fit it,
// else 1.
int CheckGraphicsCall(const std::string& method, Tab<TmsRef*>& args) {
  for (const GraphicsMethod& m : kGraphicsMethods) {
    if (method != m.name) continue;
    if (args.Count() < m.minArgs || args.Count() > m.maxArgs) return -1;
    for (int i = 0; i < m.texts; ++i)
      if (!args[i] || !args[i]->Evaluate()) return -1;
    return 1;
  }
  return 0;
}

// 1 with the answer in *out when the method is one of these, 0 when it is
// not, -1 for a call that does not fit the method.
int CallGraphics(DialogObjectThing* d, const char* method, Tab<TmsRef*>& args, int at, TmsRef** out) {
  Tamsel* in = d->interp;
  QilI* scene = d->scene;
  HWND dialog = d->window;
  const std::string name = method;
  if (const int fits = CheckGraphicsCall(name, args); fits <= 0) return fits;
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
  // Only the question answers; the changes return nothing.
  if (name == "DoesGroupExist") {
    *out = NewDoubleThing(in, at, groups->Find(owner, TextArg(args, 0)) >= 0 ? 1 : 0);
    return 1;
  }
  if (name == "AddGroup") {
    groups->Add(owner, TextArg(args, 0), ColourArg(args, 1));
  } else if (name == "AddGroupLine") {
    double a[2], b[2];
    PointArg(args, 1, a);
    PointArg(args, 2, b);
    groups->AddLine(owner, TextArg(args, 0), a, b);
  } else if (name == "SetGroupColor") {
    groups->SetColor(owner, TextArg(args, 0), ColourArg(args, 1));
  } else if (name == "SetGroupOverlayMask") {
    QilImageThing* mask = args.Count() > 1 ? AsImageThing(args[1]) : nullptr;
    // Only an image object carries a mask; anything else would silently
    // take the groups' masks away, which only a missing argument does.
    if (args.Count() > 1 && !mask) return -1;
    groups->SetMask(owner, TextArg(args, 0), mask ? mask->image : nullptr);
  } else if (name == "ClearGroup") {
    groups->Clear(owner, TextArg(args, 0));
  } else if (name == "RemoveGroup") {
    groups->Delete(owner, TextArg(args, 0));
  }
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
