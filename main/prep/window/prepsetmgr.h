// The prep-set manager (template 246): lists the prep sets of one shot and
// creates, renames, selects, copies, pastes, duplicates, deletes,
// activates, deactivates and labels them, resets the preprocessor, and moves
// sets between the scene, prep-set files and the user's preferences. It runs
// modally over the preprocessor's controls or floating from the Shot menu.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/win32.h"

class QilI;

constexpr int kPrepSetManagerDialog = 246;

struct PrepSetManager {
  QilI* scene = nullptr;
  int64_t shownShot = -1;  // unique id of the listed shot
  int64_t seenShot = -1;   // unique id of the current shot when last looked
  int32_t modal = 0;
  // Which sets export and "Save as preferences" take: -1 selected, 0 scene,
  // 1 imported, 2 preferences, -2 all.
  int32_t designation = -1;
  int32_t allShots = 0;  // imports update every shot
  HWND window = nullptr;
  HWND tooltips = nullptr;
  HWND parent = nullptr;  // the preprocessor's controls, modal manager only

  // The row of the shown shot, -1 when it is gone.
  int ShownShotRow() const;
  int CountSelected(int shot) const;
  // The shot's active set (or -1) when nothing or only it is selected;
  // otherwise says so and answers -2.
  int CheckActiveSelection(HWND window, int shot) const;
  // The single selected set, else (with a verb) a warning and -1.
  int GetSingleSelection(HWND window, int shot, const char* verb) const;
  // Gives `set` a name no other set of the shot has: "X Copy", "X Copy n".
  void MakeCopyNameUnique(int shot, int set) const;
  // Validate records for the shot (-1 every shot); after them the stale
  // frames go and the modal parent refreshes.
  void ValidateShots(int shot, int after) const;
  void FillLists(HWND window);
  // One command of the dialog.
  void Command(HWND window, int id, int notification);
};

INT_PTR PrepSetManagerProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The floating manager toggles; with an owner the manager runs modally
// over it (the preprocessor's controls).
void OpenPrepSetManager(QilI* scene, HWND owner);
// The scene's floating manager, or null.
HWND FloatingPrepSetManager(QilI* scene);
// The list's tip for a set: its description, then "Affects:" and its groups.
std::string PrepSetTipText(QilI* scene, int row);
// Rows in the scene's prep-set clipboard.
int PrepSetClipboardCount(QilI* scene);
// Save Sequence's output prepset, inside the caller's open hold: the set's
// groups copied into the shot, the set made active and the aspects synced,
// between two records that reopen the shot's images on undo and on redo;
// then the shot is reopened with its new settings. Start-up installs it
// with InstallOutputPrepSetHook.
void ApplyOutputPrepSetToShot(QilI* scene, int shot, int set);
