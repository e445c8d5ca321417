// The panel layout engine: a placeholder window of the class "GUIArea" in a
// dialog or panel, handed a table of definition rows, becomes one line of
// controls per row (label and spinner, edit field, check box, radio button,
// drop-down list, button, text line), laid out in one column inside the
// placeholder's rectangle, scrolled, paged by group and searched by text.
// The controls are siblings of the placeholder (children of its parent), so
// the parent's procedure gets their notifications and forwards WM_COMMAND,
// the spinner message 1906 and the REdit message 1471 to OnCommand,
// OnSpinner and OnEditText. Those write the value through the bound
// GUInterface inside one undo unit named by the row's label, and tell the
// parent with the messages below.
//
// The control of row i gets the id 10000 + i. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"

class GUInterface;
class QilI;
class WFPrefs;

// Notifications to the parent (sent; lParam the placeholder window).
constexpr UINT WMU_AREA_VALUE = 2034;    // wParam 0 committing, 1 live drag, 2 model chosen
constexpr UINT WMU_AREA_ROW = 2035;      // wParam the row index: committed or handled
constexpr UINT WMU_AREA_BUTTON = 2036;   // wParam the button number: clicked
constexpr UINT WMU_AREA_RBUTTON = 2037;  // wParam the button number: right-clicked

// Dialog codes of a definition row.
enum GuiKind : int32_t {
  kGuiBlank = 0,
  kGuiEdit = 1,
  kGuiIntSpinner = 2,
  kGuiRealSpinner = 3,
  kGuiFrameSpinner = 4,
  kGuiRealSpinner3 = 5,
  kGuiAngleSpinner = 6,
  kGuiCheck = 7,
  kGuiRadioFirst = 8,
  kGuiRadio = 9,
  kGuiButton = 10,
  kGuiText = 11,
  kGuiList = 12,
  kGuiObjectList = 13,
  kGuiModelList = 14,
  kGuiValueText = 15,
  kGuiFileText = 16,
  kGuiButtonValue = 17,
};

// One definition row, kept by panels in static tables. No text is null;
// empty fields are "".
struct GuiRow {
  int32_t id;        // 0: the engine makes the controls; else an existing control's id
  int32_t kind;      // GuiKind
  int32_t path[4];   // the value's indices; below -1: extras[-index - 2]
  const char* name;  // identifier, not shown
  const char* label;
  const char* spec;  // spinner ranges, radio value, button number or list items
  const char* init;  // spinner default, edit field's first text
  const char* tooltip;
  const char* group;  // the page
};

// The live form of a definition row.
struct AreaRow {
  HWND label = nullptr;    // the label, or for kind 11 the text
  HWND control = nullptr;
  int32_t id = 0;
  int32_t kind = 0;
  Str name, labelText, spec, init, tooltip, group;
  int32_t spinnerType = 0;  // 2->1, 3->0, 4->2, 5->3, 6->4
  double minimum = 0, defaultValue = 0, maximum = 0, step = 1.0, scale = 1.0;
  int32_t decimals = 3;
  std::vector<int32_t> itemValues;
  std::vector<int64_t> itemIds;
  std::vector<Str> itemTexts;
  int32_t path[4] = {-1, -1, -1, -1};
  const void* table = nullptr;  // what its translations are keyed by: the definition table

  // "%lg%lg%lg%lg%d": minimum, maximum, drag step, scale, decimals; missing
  // numbers keep their defaults, integer kinds get 0 decimals, angles are
  // given in degrees. A kind outside 2..6 asserts.
  void ParseSpinnerSpec(const char* text);
  // Items separated by "|": "n=Text" (n beginning with a digit or "-")
  // has the value n, any other item the previous value + 1 (0 first).
  void ParseListSpec(const char* text);
};

// A neural-network model as the model lists show it.
struct GuiModel {
  Str folder;       // the value a model row stores
  Str displayName;
  int32_t kindMask;
};
// The models the program knows, in list order; the neural-network host
// fills it (empty until then).
std::vector<GuiModel>& GuiModels();
// Fills it from the listed neural networks (start-up, after they are read).
void ListNNModelsInPanels();

class GUIArea {
public:
  static constexpr int kBaseId = 10000;
  static constexpr int kRowUnits = 17;  // dialog units per row

  // ---- layout (ui/panels/guiarea.cpp) ----
  void Build();
  void AddRows(const GuiRow* rows, int count);
  // Destroys the windows the engine made (rows with id 0) and deletes all
  // rows; binding and extras stay.
  void Clear();
  void DestroyControls();
  // Deletes rows, extras and the interface; touches no window.
  void Release();
  int VisibleRowCount();
  void ScrollTo(int firstRow);
  int NextGroup(int row);
  int GroupStart(int page);
  int GroupOf(int row);
  void GetGroupName(int row, Str* out);
  // Every row once, from the one after `start` (direction >= 0) or before
  // it, wrapping, `start` last; the first whose label or tooltip holds the
  // text, ignoring case; -1 when none.
  int Find(const char* text, int start, int direction);
  void FillObjectList(int row);

  // ---- binding and events (ui/panels/guibind.cpp) ----
  void Bind(QilI* scene, const GuiRow* rows, int count, const int32_t* extras, int extraCount);
  void BindPresets(WFPrefs* prefs, const GuiRow* rows, int count, const int32_t* extras, int extraCount);
  // One row, or all with -1.
  void UpdateControls(int row);
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  LRESULT OnSpinner(WPARAM wParam, LPARAM lParam);
  LRESULT OnEditText(WPARAM wParam, LPARAM lParam);
  int ResolveIndex(int index);
  bool IsAnimated(int row);
  void Commit(int row);

  // The pixel height of k rows.
  static int RowPixels(int k);

  HWND placeholder = nullptr;
  HWND parent = nullptr;
  GUInterface* iface = nullptr;  // owned
  int32_t baseId = kBaseId;
  std::vector<AreaRow*> rows;    // owned
  int32_t firstRow = 0;
  int32_t* extras = nullptr;     // owned
  int32_t extraCount = 0;
  int32_t boundTable = 0;        // free for the owning panel
  // When set before Bind, the table the rows' translations are keyed by
  // in place of the rows handed to it (a panel that makes its rows from
  // another table).
  const void* translationContext = nullptr;

private:
  void BindInterface(GUInterface* newInterface, const GuiRow* defs, int count, const int32_t* x, int n);
  void Resolve(const AreaRow& row, int out[4]);
  AreaRow* RowOfCommand(WPARAM wParam, int* index);
  void SetUpSpinner(AreaRow& row);
  void FillModelList(AreaRow& row);
  void ShowSpinnerValue(AreaRow& row, const int path[4]);
  void SelectItem(AreaRow& row, int position);
  void SetRadioGroup(int row);
  void DeleteChannelKeys(AreaRow& row, const int path[4]);
};

// The engine of a placeholder window, or null.
GUIArea* GUIAreaOf(HWND placeholder);
// Registers the window class "GUIArea" (once, at start-up).
void RegisterGUIArea();
