// Stand-in for the script dialog object until the script tools are built:
// the camera-view pick methods and the graphics-group methods of a
// detached script dialog, and what its closing does to both.
//
//   "PickPoint", "PickRectangle", "PickGraphic" (pick function, end function)
//   "PickCancel"
//   "AddGroup" (name, colour), "AddGroupLine" (name, point, point)
//   "SetGroupColor" (pattern, colour), "SetGroupOverlayMask" (pattern, image or none)
//   "ClearGroup", "RemoveGroup", "DoesGroupExist" (pattern)
//   "SetGraphicsOwner" (text)
#pragma once

#include "platform/win32.h"
#include "script/tmsref.h"

class QilI;

class DialogObjectThing : public TmsRef {
public:
  DialogObjectThing(QilI* scene, Tamsel* owner, HWND dialog);
  TmsRef* Clone() override { return new DialogObjectThing(scene, interp, dialog); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "DialogObject"; }
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  // The dialog closes: every group of the interpreter's owner goes, its
  // overlay leaves without the end call, and the views refresh later.
  void Close();

  QilI* scene;
  HWND dialog;
  int detached = 1;
  int open = 1;
};
