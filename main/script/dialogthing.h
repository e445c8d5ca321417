// The script dialog object: "NewDialog"(idName [, title]) makes one, the
// script adds one item per method call ("Int", "Check", "Choice" ...),
// attaches tooltips and functions, calls "Show" (modal) or "Detach"
// (modeless, tools only) and reads the values back as attributes. The same
// object gives a detached tool dialog the camera-view picks and the overlay
// groups the camera view draws.
#pragma once

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "script/tmsref.h"

class QilI;
class WFPreset;

enum DialogItemKind : int {
  kDlgOpenFile = 1, kDlgSaveFile = 2, kDlgPath = 3, kDlgString = 4, kDlgInt = 5, kDlgFloat = 6,
  kDlgCheck = 7, kDlgStartRadio = 8, kDlgRadio = 9, kDlgButton = 10, kDlgInfo = 11, kDlgChoice = 12,
  kDlgEditableChoice = 13, kDlgHidden = 14, kDlgSeparator = 15,
};
// Kinds whose value is a number (the others hold text).
bool IsNumericDialogKind(int kind);

struct DialogItem {
  DialogItem() = default;
  ~DialogItem();
  DialogItem(const DialogItem&) = delete;
  DialogItem& operator=(const DialogItem&) = delete;
  // Replaces the tag list, taking a reference (null: none).
  void SetTagList(TmsRef* list);

  int kind = 0;
  Str name;
  Str label;
  Str valueText;
  Str defaultText;
  Str extensions;
  Str function;
  Tab<Str*> displayTexts;  // owned
  Tab<Str*> choiceValues;  // owned, parallel to displayTexts
  double value = 0;
  double minimum = 0;
  double defaultValue = 0;
  double maximum = 10;
  int setByScript = 0;
  TmsRef* tagList = nullptr;  // counted reference
  HWND control = nullptr;
  int paired = 0;
};

struct DialogTooltip {
  int controlId;
  Str text;
};

class DialogObjectThing : public TmsRef {
public:
  // `scene` is the one the picks and groups belong to.
  DialogObjectThing(QilI* scene, Tamsel* interp, const char* idName, const char* title, int line);
  ~DialogObjectThing() override;
  TmsRef* Clone() override;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  const char* TypeName() override { return "DialogObject"; }
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;
  TmsRef* Call(const char* method, Tab<TmsRef*>& args, int line) override;

  int FindItem(const char* name) const;
  // Every item (with `all` 0 only those the script did not set) takes its
  // default value and text.
  void ResetToDefaults(int all);
  // A new item of `kind` named and labelled by the first two arguments;
  // null when there are fewer or they give no text.
  DialogItem* AddItem(int kind, Tab<TmsRef*>& args);
  // 1 when the tooltip was recorded.
  int SetToolTip(const char* name, const char* text);
  // Rewrites a Browse button's starting path with the file-name tags and
  // the keyed elements of the item's tag list (null: none), pass after pass
  // until one changes nothing, at most kBrowseTagPasses of them (a value
  // that holds its own key would grow for ever).
  void ExpandBrowseTags(TmsRef* tagList, Str* path, int item);
  static constexpr int kBrowseTagPasses = 12;
  // The name of the first non-zero Radio of the group item `start` opens.
  void ChosenRadio(int start, Str* out) const;
  // The modal sequence: defaults, the precheck in export-again mode, the
  // window unless it is skipped, the usage record. 1 when the values were
  // accepted, 0 when the run must stop.
  int Show();
  // The modeless sequence (tools): 1 when the window exists.
  int Detach(int keepRunning);
  // The precheck function's answer rounded, 1 without one, -1 on failure.
  int RunPrecheck();
  // ---- saved settings ----
  // Where the confirmed values go: the script's preset in the scene, or
  // the user's most recently used tree.
  static constexpr int kSettingsInScene = 3, kSettingsMostRecent = 2;
  // The type of the settings preset: script title "." id name.
  void SettingsType(Str* out) const;
  // The preset holding the settings of `destination`; levels are created
  // only with `create` and where the store allows. Null when absent.
  WFPreset* SettingsHolder(int destination, bool create);
  // Items the script has not set take the saved values: those of `from`,
  // or (null) the scene's, else the most recent ones, else the older
  // form. A value of the wrong kind for its item is left alone.
  void LoadSettings(WFPreset* from);
  // The older form, read only: values named "tms." id name "." item name
  // (blanks removed) in the view state of the dialog's window.
  void LoadOlderSettings();
  // Replaces the settings preset in the holder of `destination` with the
  // current values; the holder, or null when it is missing or locked.
  WFPreset* SaveSettings(int destination);
  // Both: the scene's, then the most recent.
  void SaveAttributes();
  // ---- the window ----
  // Writes the values of item `index` (all when negative) into their
  // controls; nothing without a window. Script functions wait meanwhile.
  void RefreshControls(int index);
  // Reads every control back into its item; the number of Int and Float
  // values corrected into their range.
  int ReadControls();
  // The caption: the title, else the name of the script's scene preset,
  // else the script's title (with " Settings" for a modal non-tool one).
  void UpdateTitle();
  // Runs a script function for the dialog with the items brought up to
  // date. A detached dialog's call is one undo step of the scene and the
  // store, which a returned list steers ("accept", "cancel", "combine",
  // "noRedraw", "noReload", "rv"). `result` (may be null) gets the answer
  // rounded, -1 when the call waited for a refresh, and stays as it was
  // when there is none. False only when it ended a modal dialog (the
  // function stopped the script).
  bool CallFunction(const char* name, int* result);
  // The window's messages after WM_INITDIALOG.
  INT_PTR HandleMessage(HWND window, UINT msg, WPARAM wParam);
  // The usage record of `type` with the item values.
  void WriteUsageRecord(const char* type, const char* visibility);
  // The window has closed: every group of the interpreter's owner goes,
  // its overlay leaves without the end call, the views refresh later, and
  // the object no longer has a window or controls.
  void Close();

  QilI* scene;
  Str idName;
  Str title;
  Str precheck;
  Tab<DialogItem*> items;  // owned
  int always = 0;
  int reset = 0;
  int detached = 0;
  HWND window = nullptr;
  int refreshDepth = 0;
  int callbackDepth = 0;
  int hidePresetButtons = 0;
  Tab<DialogTooltip*> tooltips;  // owned
  Tab<Str*> tooltipKeys;         // owned, parallel to tooltips

private:
  // The usage record and run-time error of a call the object does not take.
  void BadCall(const char* method, Tab<TmsRef*>& args, int line);
  // 1 handled (result in *out), 0 not one of these methods, -1 bad call.
  int CallItemMethod(const char* method, Tab<TmsRef*>& args, int line, TmsRef** out);
  int CallBehaviourMethod(const char* method, Tab<TmsRef*>& args, int line, TmsRef** out);
  int CallControlMethod(const char* method, Tab<TmsRef*>& args, int line, TmsRef** out);
  int CallChoiceMethod(const char* method, Tab<TmsRef*>& args, TmsRef** out);
  void EnableItem(int index, bool on);
};

// Where the window puts one control: the item, whether it is the row label
// (0), the item's control (1) or its Browse button (2), and its place.
// Where a variant of the program keeps a dialog's confirmed values instead
// of the presets (the older build's files of remembered values): `read`
// before the view state's values when a dialog opens, `write` in place of
// the presets after it was accepted. Both null: the presets.
struct DialogValueStore {
  void (*read)(DialogObjectThing* dialog) = nullptr;
  void (*write)(const DialogObjectThing& dialog) = nullptr;
};
extern DialogValueStore TheDialogValueStore;

struct DialogControlPlace {
  int item;
  int part;
  int x, y, w, h;
};
// Lays out the items one row each from y = 20; answers the top of the next
// free row.
int LayOutDialog(const DialogObjectThing& d, Tab<DialogControlPlace>* out);
// The client size of a dialog whose rows end at `nextRow`.
void DialogClientSize(int nextRow, int detached, int* width, int* height);
// Reads an Int or Float control's text into the item, clamped to its
// range; the number of corrections (0 or 1). Text the item cannot take whole
// (wrong, a fraction for an Int, a digit group) keeps its value and is a
// correction.
int ReadNumericText(DialogItem* item, const char* text);

// The object scripts call as "NewDialog".
class NewDialogThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Clone() override { return new NewDialogThing(interp, line); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsFunction; }
  const char* TypeName() override { return "NewDialog"; }
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};

// The picks and overlay-group methods live with the camera view, which lies
// above the interpreter: start-up installs them. They answer 0 for a method
// that is not theirs, -1 for a call of theirs with the wrong arguments (a
// bad call), else 1 with the result in *out.
extern int (*DialogGraphicsCallHook)(DialogObjectThing* d, const char* method, Tab<TmsRef*>& args, int line,
                                     TmsRef** out);
// What closing a dialog does to its picks and groups (null: nothing).
extern void (*DialogGraphicsCloseHook)(DialogObjectThing* d);

// The dialog window: `show` runs the modal dialog (0 cancelled), `detach`
// creates the modeless one (1 when it exists).
struct ScriptDialogWindowHooks {
  int (*show)(DialogObjectThing* d) = nullptr;
  int (*detach)(DialogObjectThing* d) = nullptr;
  // The Load Preset (2566) and Save Preset (2567) buttons, which need the
  // preset dialogs above this floor; start-up installs them (null: the
  // buttons do nothing).
  void (*presetButton)(DialogObjectThing* d, int id) = nullptr;
  // Gives the controls their tooltips once they exist (null: none).
  void (*tooltips)(DialogObjectThing* d) = nullptr;
  // The program's dialog font and translation for the template's buttons,
  // called as the window opens (null: the template's own).
  void (*opened)(HWND dialog, int templateId) = nullptr;
  // The dialog font that every control made for an item gets (null: none).
  HFONT (*controlFont)() = nullptr;
};
extern ScriptDialogWindowHooks TheScriptDialogWindowHooks;
