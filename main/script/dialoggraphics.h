// The script dialog's camera-view picks and overlay groups, which need the
// camera view: start-up installs them into the dialog object.
//
//   "PickPoint", "PickRectangle", "PickGraphic" (done function, cancel function)
//   "PickCancel"
//   "AddGroup" (name, colour), "AddGroupLine" (name, point, point)
//   "SetGroupColor" (pattern, colour), "SetGroupOverlayMask" (pattern, image or none)
//   "ClearGroup", "RemoveGroup", "DoesGroupExist" (pattern)
//   "SetGraphicsOwner" (text)
#pragma once

// Sets DialogGraphicsCallHook and DialogGraphicsCloseHook.
void InstallDialogGraphics();
