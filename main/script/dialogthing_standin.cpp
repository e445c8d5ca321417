// The script dialog object stand-in: see the header.
#include "script/dialogthing_standin.h"

#include <cmath>

#include "camview/cammouseoverlay.h"
#include "camview/overlaypoints.h"
#include "platform/message.h"
#include "scene/qili.h"
#include "script/camtamsel.h"

namespace {

// A missing argument or one of another type reads as empty text, so callers need no count check.
// The pointer may lead into `args` and holds only while that vector is unchanged.
const char* TextArg(const std::vector<TmsValue>& args, size_t i) {
  return i < args.size() && args[i].type == TmsValue::kString ? args[i].text.c_str() : "";
}

// Rounds to the nearest whole colour value, so 254.6 gives 255. A missing or non-number argument
// gives 0.
uint32_t ColourArg(const std::vector<TmsValue>& args, size_t i) {
  if (i >= args.size() || args[i].type != TmsValue::kNumber) return 0;
  return static_cast<uint32_t>(std::lround(args[i].number));
}

}  // namespace

DialogObjectThing::DialogObjectThing(QilI* scene, Tamsel* owner, HWND dialog)
    : scene(scene), dialog(dialog) {
  interpreter = owner;
}

// True means the name was recognised, even when the call ended in ExecError. False means another
// handler may try it. `out` is written only by the group methods that reach the end.
bool DialogObjectThing::Eval(const std::string& method, const std::vector<TmsValue>& args,
                             TmsValue* out) {
  Tamsel* in = interpreter;
  // This points into graphicsOwner's own buffer. "SetGraphicsOwner" replaces that text and returns
  // at once, so the old pointer is not used afterwards.
  const char* owner = in->graphicsOwner.c_str();
  int kind = method == "PickPoint" ? kPickPoint
             : method == "PickRectangle" ? kPickRectangle
             : method == "PickGraphic" ? kPickGraphic
                                        : -1;
  if (kind > 0) {
    if (!detached || !open) {
      in->ExecError("Dialog must be detached and open to pick");
      return true;
    }
    TamselCamOverlay::Install(scene, dialog, in, kind, TextArg(args, 0), TextArg(args, 1));
    return true;
  }
  if (method == "PickCancel") {
    TamselCamOverlay::Install(scene, dialog, in, kPickCancel, "", "");
    return true;
  }
  if (method == "SetGraphicsOwner") {
    in->graphicsOwner = TextArg(args, 0);
    return true;
  }
  CamOverlayPoints* groups = GetCamOverlayPoints(scene);
  int result = 0;
  if (method == "AddGroup") {
    result = groups->Add(owner, TextArg(args, 0), ColourArg(args, 1));
  } else if (method == "AddGroupLine") {
    if (args.size() < 3 || args[1].type != TmsValue::kPoint || args[2].type != TmsValue::kPoint) {
      in->ExecError("AddGroupLine takes a name and two points");
      return true;
    }
    result = groups->AddLine(owner, TextArg(args, 0), args[1].point, args[2].point);
  } else if (method == "SetGroupColor") {
    result = groups->SetColor(owner, TextArg(args, 0), ColourArg(args, 1));
  } else if (method == "SetGroupOverlayMask") {
    // The mask stays null unless the second argument is a "QilImage" object. The type name is
    // tested first because static_cast checks nothing at run time.
    ImgBuffer* mask = nullptr;
    if (args.size() > 1 && args[1].type == TmsValue::kObject && args[1].object &&
        std::string(args[1].object->TypeName()) == "QilImage")
      mask = static_cast<QilImageThing*>(args[1].object)->image;
    result = groups->SetMask(owner, TextArg(args, 0), mask);
  } else if (method == "ClearGroup") {
    result = groups->Clear(owner, TextArg(args, 0));
  } else if (method == "RemoveGroup") {
    result = groups->Delete(owner, TextArg(args, 0));
  } else if (method == "DoesGroupExist") {
    // Find answers an index, so 0 is a hit and a negative number means no match.
    result = groups->Find(owner, TextArg(args, 0)) >= 0 ? 1 : 0;
  } else {
    return false;
  }
  if (out) *out = TmsValue::Number(result);
  return true;
}

// Clearing `open` makes later pick calls end in ExecError. Groups go by the owner name current at
// this moment, so a change through "SetGraphicsOwner" decides which ones are removed.
void DialogObjectThing::Close() {
  open = 0;
  if (scene->overlayPoints) scene->overlayPoints->Delete(interpreter->graphicsOwner.c_str(), "*");
  TamselCamOverlay::RemoveForInterpreter(scene, interpreter);
  // Posted, not sent, so the refresh is handled after this method has returned.
  if (scene->mainWindow) PostMessage(scene->mainWindow, WMU_DEFERREDREFRESH, 0, 0);
}
