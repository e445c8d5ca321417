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

#include <string>
#include <vector>

#include "platform/win32.h"
#include "script/tmsref_standin.h"

class QilI;

class DialogObjectThing : public TmsRef {
public:
  DialogObjectThing(QilI* scene, Tamsel* owner, HWND dialog);
  TmsRef* Clone() override { return new DialogObjectThing(scene, interpreter, dialog); }
  const char* TypeName() override { return "Dialog"; }
  std::string Describe() override { return "Dialog"; }
  bool Eval(const std::string& method, const std::vector<TmsValue>& args, TmsValue* out) override;
  // The dialog closes: every group of the interpreter's owner goes, its
  // overlay leaves without the end call, and the views refresh later.
  void Close();

  QilI* scene;
  HWND dialog;
  int detached = 1;
  int open = 1;
};
