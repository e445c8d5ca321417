// The script dialog's Show and Detach sequences, the precheck, the usage
// records, the row layout and the reading of numeric fields.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/analyticsfields.h"
#include "core/base/localefree.h"
#include "core/typednumber.h"
#include "script/dialogthing.h"
#include "script/filetags.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "ui/analytics.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kFirstRow = 20;
constexpr int kRowHeight = 30;
// The columns share one right edge: 228 + 280, 438 + 70 and 298 + 210 come to 508. Browse at 438
// leaves 10 after a 200 wide field, and 298 is where an unpaired check box or button ends.
constexpr int kControlX = 228, kBrowseX = 438, kPairedX = 298, kLabelX = 32;
constexpr int kModalWidth = 634, kModalMinHeight = 226, kDetachedWidth = 526;
constexpr int kExportAgain = 1, kExportSettings = 2;

// Part 0 is the label, 1 the control and 2 the Browse button.
void Place(Tab<DialogControlPlace>* out, int item, int part, int x, int y, int w, int h) {
  out->Add(DialogControlPlace{item, part, x, y, w, h});
}

// The control(s) of one row's item at row top y.
void PlaceControls(const DialogItem& it, int i, int y, Tab<DialogControlPlace>* out) {
  switch (it.kind) {
    case kDlgOpenFile:
    case kDlgSaveFile:
    case kDlgPath:
      Place(out, i, 1, kControlX, y, 200, 24);
      Place(out, i, 2, kBrowseX, y, 70, 24);
      break;
    case kDlgCheck:
      if (it.paired)
        Place(out, i, 1, kPairedX, y, 210, 24);
      else
        Place(out, i, 1, kControlX, y, 70, 24);
      break;
    case kDlgButton:
      // LayOutDialog places no label for a paired item, so the paired button brings its own here,
      // between the row's first control and the button.
      if (it.paired) {
        Place(out, i, 0, kPairedX, y + 3, 140, 24);
        Place(out, i, 1, kBrowseX, y, 70, 24);
      } else {
        Place(out, i, 1, kControlX, y, 70, 24);
      }
      break;
    case kDlgInfo:
      Place(out, i, 1, kControlX, y + 3, 280, 24);
      break;
    default:  // String, Int, Float, Radio, Choice, EditableChoice
      Place(out, i, 1, kControlX, y, 280, 24);
      break;
  }
}

}  // namespace

// Answers the top of the next free row, from which DialogClientSize gets the height. Two plain
// items sit at 20 and 50 and give 80; pairing the second puts both at 20 and gives 50.
int LayOutDialog(const DialogObjectThing& d, Tab<DialogControlPlace>* out) {
  int y = kFirstRow;
  bool groupLabel = false;
  for (int i = 0; i < d.items.Count(); ++i) {
    const DialogItem& it = *d.items[i];
    if (it.paired) y -= kRowHeight;
    if (it.kind == kDlgStartRadio) {
      groupLabel = true;
      continue;
    }
    if (it.kind == kDlgHidden) continue;
    if (it.kind == kDlgSeparator) {
      // A separator of 0.5 moves the next row down by 15.
      y += static_cast<int>(std::nearbyint(kRowHeight * it.value));
      continue;
    }
    if (!it.paired) {
      // A radio's row label is its group's, on the group's first row only.
      if (it.kind != kDlgRadio || groupLabel) Place(out, i, 0, kLabelX, y + 3, 180, 24);
      if (it.kind == kDlgRadio) groupLabel = false;
    }
    PlaceControls(it, i, y, out);
    y += kRowHeight;
  }
  return y;
}

// With nextRow 80 a detached dialog is 90 high, while a modal one is raised to 226.
void DialogClientSize(int nextRow, int detached, int* width, int* height) {
  *width = detached ? kDetachedWidth : kModalWidth;
  *height = detached ? nextRow + 10 : std::max(nextRow + 10, kModalMinHeight);
}

int ReadNumericText(DialogItem* it, const char* text) {
  // What the user typed, read as their locale writes numbers; what the
  // field cannot take whole ("3.7" for a whole number, "1,500" under en_US)
  // keeps the item's value and counts as a correction, so the dialog says so.
  const TypedNumberForm form = it->kind == kDlgInt ? TypedNumberForm::kWhole : TypedNumberForm::kAny;
  double v = it->value;
  if (!ReadTypedNumber(text, it->value, UserNumberMarks(), form, &v)) return 1;
  int corrections = 0;
  // Range 1 to 10, typed 12: stores 10 and answers 1. Answer 0 means the number was taken as
  // typed.
  if (v < it->minimum) v = it->minimum, ++corrections;
  if (v > it->maximum) v = it->maximum, ++corrections;
  it->value = v;
  return corrections;
}

void DialogObjectThing::WriteUsageRecord(const char* type, const char* visibility) {
  AnalyticsFields f;
  f.Add("idnm", idName);
  f.Add("visibility", visibility);
  if (!title.IsEmpty()) f.Add("wantTitle", title);
  for (int i = 0; i < items.Count(); ++i) {
    const DialogItem& it = *items[i];
    if (it.name.IsEmpty()) continue;
    Str key;
    key.Printf("u_%s", it.name.Text());
    // Numbers and the value of a plain choice are recorded; strings, paths and editable choices,
    // which the user may have typed, are left out.
    if (it.kind == kDlgInt || it.kind == kDlgFloat || it.kind == kDlgCheck || it.kind == kDlgRadio)
      f.Add(key, "%.10g", it.value);
    else if (it.kind == kDlgChoice)
      f.Add(key, it.valueText);
  }
  Analytics::Write(&TheAnalytics, "Event", f, type);
}

// Show reads a negative answer as stop, 0 as show the dialog after all, and a positive one as go
// on with the stored values. No precheck counts as 1.
int DialogObjectThing::RunPrecheck() {
  if (precheck.IsEmpty()) return 1;
  TmsRef* function = interp->GetGlobal(precheck);
  if (!function || (std::strcmp(function->TypeName(), "Container") == 0 && !function->Evaluate())) {
    Tamsel::ExecError(interp, "Precheck function is undefined", 0);
    return -1;
  }
  Tab<TmsRef*> none;
  TmsHold answer(function->Call(precheck, none, 0));
  if (scene) UpdateAllViews(scene, 0);
  TmsRef* v = answer.get() ? answer.get()->Evaluate() : nullptr;
  if (!v) {
    Tamsel::ExecError(interp, "Precheck function returned nothing", 0);
    return -1;
  }
  return TmsToInt(v->ToDouble());
}

int DialogObjectThing::Show() {
  ResetToDefaults(0);
  // The defaults go in first, because a load writes just the items it finds. Reset() before Show
  // skips the load and also forces the window open.
  if (!reset) LoadSettings(nullptr);
  const bool forced = reset || always;
  if (!precheck.IsEmpty() && interp->exportMode == kExportAgain && !forced) {
    const int r = RunPrecheck();
    if (r < 0) return 0;
    if (r > 0) SaveAttributes();
    // Clearing the mode makes the test below true, so the window opens.
    if (r == 0) interp->exportMode = 0;
  }
  int result = 1;
  const char* visibility = "bypassed";
  if (interp->exportMode != kExportAgain || forced) {
    // Without a window hook the result is 0, the same as a cancel.
    result = TheScriptDialogWindowHooks.show ? TheScriptDialogWindowHooks.show(this) : 0;
    // Cleared on either outcome, since SetToolTip, Reset and Close take a set handle for an open
    // window.
    window = nullptr;
    if (!result) {
      interp->DiscardOutputs();
      // A settings run the user cancelled configured nothing: it must not
      // count as complete.
      if (interp->exportMode == kExportSettings) {
        interp->flowState = Tamsel::kFlowExit;
        interp->cancelRequested = 1;
      }
      return 0;
    }
    SaveAttributes();
    visibility = "shown";
  }
  WriteUsageRecord("TmsDialogShow", visibility);
  // A settings run ends with the dialog: the exit flow is set after the values are saved.
  if (interp->exportMode == kExportSettings) interp->flowState = Tamsel::kFlowExit;
  return result;
}

int DialogObjectThing::Detach(int keepRunning) {
  ResetToDefaults(0);
  if (!reset) LoadSettings(nullptr);
  WriteUsageRecord("TmsDialogDetach", "detached");
  detached = 1;
  const int made = TheScriptDialogWindowHooks.detach ? TheScriptDialogWindowHooks.detach(this) : 0;
  if (!made) return 0;
  // keepRunning decides just the script's flow; keptAlive is set in both cases once the window
  // exists.
  if (!keepRunning) interp->flowState = Tamsel::kFlowReturn;
  interp->keptAlive = 1;
  return 1;
}

void DialogObjectThing::ExpandBrowseTags(TmsRef* tagList, Str* path, int) {
  if (path->IsEmpty()) return;
  auto* list = tagList && std::strcmp(tagList->TypeName(), "List") == 0 ? static_cast<ListThing*>(tagList) : nullptr;
  // A value may itself contain tags, so the passes repeat until one changes nothing. The cap ends
  // a list whose value holds its own key: "a" replaced by "xa" would otherwise grow without end.
  for (int pass = 0; pass < kBrowseTagPasses; ++pass) {
    const Str before(*path);
    Str expanded;
    if (ExpandFileNameTags(scene, before, &expanded, -1, 0)) *path = expanded;
    for (int i = 0; list && i < list->ElementCount(); ++i) {
      const char* key = list->keys[i];
      TmsRef* v = list->ElementAt(i) ? list->ElementAt(i)->Evaluate() : nullptr;
      if (!key || !*key || !v) continue;
      Str value;
      v->ToStr(value);
      path->ReplaceAll(key, value);
    }
    if (*path == before.Text()) return;
  }
}
