// The Lens panel (carrier panel 3, template 108): the target camera's field
// of view or focal length as keys, lens mode, lens model, primary distortion
// and its solve mode, the stereo pair's identical-lens weight, and the
// examined object's alignment lines. Keeps no scene data of its own: every
// refresh reloads the controls and every edit writes the scene in a hold.
#pragma once

#include "core/base/str.h"
#include "core/undo.h"
#include "core/base/win32.h"

class QilI;

constexpr int kLensPanelIndex = 3;
constexpr int kLensPanelTemplate = 108;
constexpr UINT kIdmAdvancedLens = 40615;  // "Advanced Lens Controls"

// Control ids of template 108.
enum : int {
  IDC_LENS_FOV = 1130,
  IDC_LENS_FOCAL = 1131,
  IDC_LENS_KNOWN = 1669,
  IDC_LENS_FIXED = 1670,
  IDC_LENS_ESTIMATE = 1671,
  IDC_LENS_ZOOM = 1672,
  IDC_LENS_MAKEKEY = 1136,
  IDC_LENS_SENSOR = 2518,
  IDC_LENS_MODEL = 2414,
  IDC_LENS_DISTORT = 1134,
  IDC_LENS_CALCDIST = 1128,
  IDC_LENS_MORE = 2270,
  IDC_LENS_WORKFLOW = 1895,
  IDC_LENS_WEIGHT = 2005,
  IDC_LENS_ADDLINE = 1081,
  IDC_LENS_KILLLINE = 1084,
  IDC_LENS_LINETYPE = 1606,
  IDC_LENS_SWAPENDS = 1611,
  IDC_LENS_LINELEN = 1608,
  IDC_LENS_LINEFRAME = 1609,
  IDC_LENS_ALIGN = 1610,
};

INT_PTR LensPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads every control from the scene.
void LensPanRefresh(QilI* scene, HWND hwnd);
// Opens the advanced lens panel of the target camera's model, or closes the
// open one.
void ToggleAdvLensPanel(QilI* scene);

// The advanced lens panels, by model, as their code installs them: the
// dialog procedure and template of each; null where none is built.
struct AdvLensPanelEntry {
  int templateId;
  DLGPROC proc;
};
void SetAdvLensPanel(int model, AdvLensPanelEntry entry);

// Gives the target camera another lens model as one undo step ("Change adv
// lens type"), then swaps the open advanced lens panel for the new model's.
// The same model records nothing.
void ChangeAdvLensType(QilI* scene, int model);

// Keeps the open advanced lens panel in step with the camera's lens model
// when a model change is undone (flag 0, recorded before the change) or
// redone (flag 1, recorded after it): the panel is closed and the one of
// the restored model opened.
class ChangeAdvLensTypeUndo : public IUndo {
 public:
  ChangeAdvLensTypeUndo(QilI* scene, int flag) : scene_(scene), flag_(flag) {}
  void Undo() override;
  void Redo() override;
  void GetName(Str* out) override { out->Set("Chg AdvLensType panel"); }
  int64_t Size() override { return 24; }

 private:
  void Reopen();
  QilI* scene_;
  int flag_;
};
void PushChangeAdvLensTypeUndo(QilI* scene, int flag);
