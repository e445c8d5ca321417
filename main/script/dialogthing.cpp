// The script dialog object: items, attributes, methods and their errors.
#include "script/dialogthing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/analyticsfields.h"
#include "platform/controls.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "script/listthing.h"
#include "script/tamsel.h"
#include "script/values.h"
#include "ui/analytics.h"

// Asked last in Call, when none of the four method groups knows the name, and answers by their
// rule: positive for done, 0 for unknown, negative for wrong arguments. While it is null such a
// name ends in BadCall.
int (*DialogGraphicsCallHook)(DialogObjectThing*, const char*, Tab<TmsRef*>&, int, TmsRef**) = nullptr;
// Runs at the start of Close, while the window and control handles are still set.
void (*DialogGraphicsCloseHook)(DialogObjectThing*) = nullptr;

namespace {

constexpr int kToolRunKind = 2;
// Control ids of an item's control and of its Browse button.
constexpr int kControlIdBase = 1000;
// Item 2 has control 1002 and Browse button 4002, so the two ranges stay apart up to 3000 items.
// SaveSettings relies on the 1000 for finding tips.
constexpr int kBrowseIdBase = 4000;

// Null stands for a missing argument, an empty slot and a value that evaluates to nothing alike,
// so callers can ask for an index past the end.
TmsRef* Arg(Tab<TmsRef*>& args, int i) {
  TmsRef* v = i < args.Count() && args[i] ? args[i]->Evaluate() : nullptr;
  return v;
}

// Argument i as text; false when it is missing.
bool TextOf(Tab<TmsRef*>& args, int i, Str* out) {
  TmsRef* v = Arg(args, i);
  if (!v) return false;
  v->ToStr(*out);
  return true;
}

Str TextOr(Tab<TmsRef*>& args, int i) {
  Str s;
  TextOf(args, i, &s);
  return s;
}

double NumberOf(Tab<TmsRef*>& args, int i) {
  TmsRef* v = Arg(args, i);
  return v ? v->ToDouble() : 0;
}

// The script's file name without folder, drive and extension (an
// extension of digits only is kept).
void ScriptBaseName(const char* path, Str* out) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  const size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  const size_t dot = p.rfind('.');
  // "C:\tools\grid.v2.tms" gives "grid.v2", since just the last extension goes; "grid.12" stays
  // whole, its ending being digits.
  if (dot != std::string::npos && p.find_first_not_of("0123456789", dot + 1) != std::string::npos) p.erase(dot);
  *out = p.c_str();
}

// The counts include the item's name and label, which AddItem reads as arguments 0 and 1, so no
// minimum may be below 2. Button has practically no upper limit; what follows its third argument
// is not read.
struct ItemMethod {
  const char* name;
  int kind;
  int minArgs, maxArgs;
};
constexpr ItemMethod kItemMethods[] = {
    {"OpenFile", kDlgOpenFile, 3, 3},   {"SaveFile", kDlgSaveFile, 3, 3},
    {"Path", kDlgPath, 2, 3},           {"String", kDlgString, 3, 3},
    {"Hidden", kDlgHidden, 2, 2},       {"Separator", kDlgSeparator, 2, 2},
    {"Choice", kDlgChoice, 3, 3},       {"EditableChoice", kDlgEditableChoice, 3, 3},
    {"Info", kDlgInfo, 3, 3},           {"Int", kDlgInt, 5, 5},
    {"Float", kDlgFloat, 5, 5},         {"Check", kDlgCheck, 3, 4},
    {"StartRadio", kDlgStartRadio, 2, 2}, {"Radio", kDlgRadio, 3, 4},
    {"Button", kDlgButton, 3, 1 << 30},
};

bool IsTooltipMethod(const char* m) {
  return !std::strcmp(m, "SetToolTip") || !std::strcmp(m, "SetTooltip") || !std::strcmp(m, "SetTTip") ||
         !std::strcmp(m, "SetTip");
}

}  // namespace

// The separator counts as a number because its value is the spacing LayOutDialog multiplies by the
// row height. GetAttr and SetAttr go by this test to choose between value and valueText.
bool IsNumericDialogKind(int kind) {
  return kind == kDlgInt || kind == kDlgFloat || kind == kDlgCheck || kind == kDlgRadio || kind == kDlgSeparator;
}

DialogItem::~DialogItem() {
  for (int i = 0; i < displayTexts.Count(); ++i) delete displayTexts[i];
  for (int i = 0; i < choiceValues.Count(); ++i) delete choiceValues[i];
  SetTagList(nullptr);
}

void DialogItem::SetTagList(TmsRef* list) {
  // The new list is counted before the old is released: setting the same list again could
  // otherwise drop its last reference and destroy it.
  if (list) list->AddRef();
  if (tagList) tagList->Release();
  tagList = list;
}

DialogObjectThing::DialogObjectThing(QilI* scene, Tamsel* interp, const char* idName, const char* title, int line)
    : TmsRef(interp, line), scene(scene), idName(idName), title(title) {}

DialogObjectThing::~DialogObjectThing() {
  for (int i = 0; i < items.Count(); ++i) delete items[i];
  for (int i = 0; i < tooltips.Count(); ++i) delete tooltips[i];
  for (int i = 0; i < tooltipKeys.Count(); ++i) delete tooltipKeys[i];
}

// The copy gets the items with their current values, but an empty title, no window and no
// tooltips.
TmsRef* DialogObjectThing::Clone() {
  auto* copy = new DialogObjectThing(scene, interp, idName, "", line);
  copy->reset = reset;
  for (int i = 0; i < items.Count(); ++i) {
    const DialogItem& from = *items[i];
    auto* to = new DialogItem;
    to->kind = from.kind;
    to->name = from.name;
    to->label = from.label;
    to->valueText = from.valueText;
    to->defaultText = from.defaultText;
    to->extensions = from.extensions;
    for (int c = 0; c < from.displayTexts.Count(); ++c) to->displayTexts.Add(new Str(*from.displayTexts[c]));
    for (int c = 0; c < from.choiceValues.Count(); ++c) to->choiceValues.Add(new Str(*from.choiceValues[c]));
    to->value = from.value;
    to->minimum = from.minimum;
    to->defaultValue = from.defaultValue;
    to->maximum = from.maximum;
    if (from.tagList) to->SetTagList(from.tagList->Clone());
    copy->items.Add(to);
  }
  return copy;
}

// The first item of the name wins, and AddItem does not refuse a second one. The index is also the
// offset of the control ids, so items must keep their places once tooltips or a window refer to
// them.
int DialogObjectThing::FindItem(const char* name) const {
  for (int i = 0; i < items.Count(); ++i)
    if (items[i]->name == name) return i;
  return -1;
}

// With all at 0, values the script assigned survive, as Show and Detach need before loading stored
// ones; Reset on an open window passes 1 and overwrites those too.
void DialogObjectThing::ResetToDefaults(int all) {
  for (int i = 0; i < items.Count(); ++i) {
    DialogItem& it = *items[i];
    if (!all && it.setByScript) continue;
    it.value = it.defaultValue;
    it.valueText = it.defaultText;
  }
}

DialogItem* DialogObjectThing::AddItem(int kind, Tab<TmsRef*>& args) {
  Str name, label;
  if (!TextOf(args, 0, &name) || !TextOf(args, 1, &label)) return nullptr;
  auto* it = new DialogItem;
  it->kind = kind;
  it->name = name;
  it->label = label;
  items.Add(it);
  return it;
}

// A group runs from its StartRadio to the next one or to the end of the list. With StartRadio at 3
// and radios 4 and 5 valued 0 and 1, the answer is the name of item 5; with none set it is empty.
void DialogObjectThing::ChosenRadio(int start, Str* out) const {
  out->Empty();
  for (int i = start + 1; i < items.Count() && items[i]->kind != kDlgStartRadio; ++i) {
    if (items[i]->kind == kDlgRadio && items[i]->value != 0) {
      *out = items[i]->name;
      return;
    }
  }
}

int DialogObjectThing::SetToolTip(const char* name, const char* text) {
  if (window) {
    Tamsel::ExecError(interp, "Tooltips must be set *before* the dialog is shown", 0);
    return 0;
  }
  const int index = FindItem(name);
  if (index < 0) {
    Tamsel::ExecError(interp, "no attribute by this name for tooltip", 0);
    return 0;
  }
  // An item that has a tip keeps its entries and gets the new text in them, the control's and the
  // Browse button's, so a second call adds no duplicates.
  bool replaced = false;
  for (int i = 0; i < tooltips.Count(); ++i) {
    const int id = tooltips[i]->controlId;
    if (id == kControlIdBase + index || id == kBrowseIdBase + index) {
      tooltips[i]->text = text;
      replaced = true;
    }
  }
  if (replaced) return 1;
  // Script "C:\tools\grid.tms", dialog "size" and item "width" give the key "grid::size::width".
  Str key;
  ScriptBaseName(interp ? interp->scriptPath : nullptr, &key);
  key.AppendPrintf("::%s::%s", idName.Text(), name);
  const int kind = items[index]->kind;
  const bool browse = kind == kDlgOpenFile || kind == kDlgSaveFile || kind == kDlgPath;
  // A file or folder field gets two entries, the second for its Browse button. tooltipKeys grows
  // along, so a key has the index of its tooltip.
  for (int row = 0; row < (browse ? 2 : 1); ++row) {
    tooltips.Add(new DialogTooltip{(row ? kBrowseIdBase : kControlIdBase) + index, Str(text)});
    tooltipKeys.Add(new Str(key));
  }
  return 1;
}

// Clearing the handles is what marks the dialog as closed for the other methods; the script's own
// Close call merely posts a message to the window.
void DialogObjectThing::Close() {
  if (DialogGraphicsCloseHook) DialogGraphicsCloseHook(this);
  window = nullptr;
  for (int i = 0; i < items.Count(); ++i) items[i]->control = nullptr;
}

TmsRef* DialogObjectThing::GetAttr(const char* name, int at) {
  for (int i = 0; i < items.Count(); ++i) {
    const DialogItem& it = *items[i];
    if (it.name != name) continue;
    if (it.kind == kDlgButton) {
      Tamsel::ExecError(interp, "Can't get value from this item", at);
      continue;
    }
    if (IsNumericDialogKind(it.kind)) return NewDoubleThing(interp, at, it.value);
    if (it.kind == kDlgStartRadio) {
      Str chosen;
      ChosenRadio(i, &chosen);
      return NewStringThing(interp, chosen, at);
    }
    return NewStringThing(interp, it.valueText, at);
  }
  return nullptr;
}

int DialogObjectThing::SetAttr(const char* name, TmsRef* value, TmsRef*) {
  TmsRef* v = value ? value->Evaluate() : nullptr;
  if (!v) {
    Tamsel::ExecError(interp, "Can not set attribute to null", line);
    return 0;
  }
  const int index = FindItem(name);
  if (index < 0) {
    Tamsel::ExecError(interp, "Can not set attribute", line);
    return 0;
  }
  DialogItem& it = *items[index];
  if (IsNumericDialogKind(it.kind))
    it.value = v->ToDouble();
  else
    v->ToStr(it.valueText);
  // From here on ResetToDefaults(0) and the loading of stored settings pass this item by.
  it.setByScript = 1;
  // An open window shows what the script wrote (a detached dialog's
  // functions update it this way).
  RefreshControls(index);
  return 1;
}

void DialogObjectThing::BadCall(const char* method, Tab<TmsRef*>& args, int at) {
  AnalyticsFields f;
  if (!title.IsEmpty()) f.Add("wantTitle", title);
  f.AddInt("call_line", at);
  f.Add("function_name", method ? method : "");
  f.AddInt("arg_count", args.Count());
  // The record takes the types of the arguments, not their values.
  for (int i = 0; i < args.Count(); ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "arg%d", i);
    TmsRef* v = Arg(args, i);
    f.Add(key, v ? v->TypeName() : "(null)");
  }
  Analytics::Write(&TheAnalytics, "Event", f, "BadDlgMemberCall");
  Tamsel::ExecError(interp, "Bad Dialog member function call", at);
}

// Answers as the other three groups do: 1 means handled, 0 an unknown name, which Call passes to
// the next group, and -1 wrong arguments.
int DialogObjectThing::CallItemMethod(const char* method, Tab<TmsRef*>& args, int, TmsRef**) {
  const ItemMethod* m = nullptr;
  for (const ItemMethod& c : kItemMethods)
    if (!std::strcmp(method, c.name)) m = &c;
  if (!m) return 0;
  if (args.Count() < m->minArgs || args.Count() > m->maxArgs) return -1;
  DialogItem* it = AddItem(m->kind, args);
  if (!it) return -1;
  switch (m->kind) {
    case kDlgOpenFile:
    case kDlgSaveFile: {
      Str ext = TextOr(args, 2);
      // ".txt" becomes "txt". Set reads from a temporary copy, because the text it is given would
      // otherwise lie in the string it is overwriting.
      if (ext[0] == '.') ext.Set(Str(ext).Text() + 1);
      it->extensions = ext;
      break;
    }
    case kDlgPath:
      if (args.Count() > 2) it->defaultText = TextOr(args, 2);
      break;
    case kDlgHidden:
      // Hidden("mode", "fast") has no label to show: the second argument is its value.
      it->defaultText = it->label;
      break;
    case kDlgSeparator:
      it->defaultValue = NumberOf(args, 1);
      break;
    case kDlgInt:
    case kDlgFloat:
      it->minimum = NumberOf(args, 2);
      it->defaultValue = NumberOf(args, 3);
      it->maximum = NumberOf(args, 4);
      break;
    case kDlgCheck:
    case kDlgRadio:
      it->minimum = 0, it->maximum = 1;
      it->defaultValue = NumberOf(args, 2);
      if (args.Count() > 3) it->function = TextOr(args, 3);
      break;
    case kDlgButton:
      it->defaultText = TextOr(args, 2);
      // The function is the button's own name until SetFunction replaces it.
      it->function = it->name;
      break;
    case kDlgStartRadio:
      break;
    default:  // String, Choice, EditableChoice, Info
      it->defaultText = TextOr(args, 2);
      break;
  }
  // The current value starts at the default, so an attribute read before Show already has an
  // answer.
  it->value = it->defaultValue;
  it->valueText = it->defaultText;
  return 1;
}

int DialogObjectThing::CallChoiceMethod(const char* method, Tab<TmsRef*>& args, TmsRef** out) {
  const bool add = !std::strcmp(method, "AddChoice");
  const bool clear = !std::strcmp(method, "ResetChoices");
  const bool text = !std::strcmp(method, "ChoiceText");
  if (!add && !clear && !text) return 0;
  if (add ? (args.Count() < 2 || args.Count() > 3) : args.Count() != 1) return -1;
  Str name;
  if (!TextOf(args, 0, &name)) return -1;
  const int index = FindItem(name);
  if (index < 0) return -1;
  DialogItem& it = *items[index];
  if (add) {
    Str value;
    if (!TextOf(args, 1, &value)) return -1;
    it.choiceValues.Add(new Str(value));
    // The two lists grow together, as ChoiceText uses an index found in one to read the other. A
    // choice without its own text shows its value.
    it.displayTexts.Add(new Str(args.Count() > 2 ? TextOr(args, 2) : value));
  } else if (clear) {
    for (int i = 0; i < it.displayTexts.Count(); ++i) delete it.displayTexts[i];
    for (int i = 0; i < it.choiceValues.Count(); ++i) delete it.choiceValues[i];
    it.displayTexts.Clear();
    it.choiceValues.Clear();
  }
  // An open window's list follows (a detached dialog's functions fill it).
  if (add || clear) {
    RefreshControls(index);
    return 1;
  }
  {
    // Looks up the display text of the current value; a value that matches no choice, as can
    // happen with an editable one, gives an empty text.
    const char* shown = "";
    for (int i = 0; i < it.choiceValues.Count(); ++i)
      if (*it.choiceValues[i] == it.valueText.Text()) {
        shown = it.displayTexts[i]->Text();
        break;
      }
    *out = NewStringThing(interp, shown, line);
  }
  return 1;
}

int DialogObjectThing::CallBehaviourMethod(const char* method, Tab<TmsRef*>& args, int, TmsRef**) {
  const int n = args.Count();
  if (!std::strcmp(method, "Show")) {
    // The flow is raised to exit, not lowered to it, so a higher state already reached is kept.
    if (!Show() && interp && interp->flowState < Tamsel::kFlowExit) interp->flowState = Tamsel::kFlowExit;
    return 1;
  }
  if (!std::strcmp(method, "Detach")) {
    // For a script of another kind than kToolRunKind, Detach counts as a bad call.
    if (n > 1 || !interp || interp->scriptKind != kToolRunKind) return -1;
    const int keep = n && TmsToInt(NumberOf(args, 0)) > 0;
    if (!Detach(keep) && interp->flowState < Tamsel::kFlowExit) interp->flowState = Tamsel::kFlowExit;
    return 1;
  }
  if (!std::strcmp(method, "Reset")) {
    // With an open window the values change at once; before that, Reset leaves a mark that makes
    // Show and Detach skip the stored settings.
    if (window) {
      ResetToDefaults(1);
      RefreshControls(-1);
    } else
      reset = 1;
    return 1;
  }
  if (!std::strcmp(method, "Always")) {
    always = 1;
    return 1;
  }
  if (IsTooltipMethod(method)) {
    Str name, text;
    if (n != 2 || !TextOf(args, 0, &name) || !TextOf(args, 1, &text) || name.IsEmpty() || text.IsEmpty())
      return -1;
    // The result is not passed on: SetToolTip has reported its own error, and -1 would add
    // BadCall's to it.
    SetToolTip(name, text);
    return 1;
  }
  if (!std::strcmp(method, "SetFunction")) {
    Str name, function;
    if (n != 2 || !TextOf(args, 0, &name) || !TextOf(args, 1, &function) || name.IsEmpty() || function.IsEmpty())
      return -1;
    const int index = FindItem(name);
    if (index < 0)
      Tamsel::ExecError(interp, "no attribute by this name for function", 0);
    else
      items[index]->function = function;
    return 1;
  }
  if (!std::strcmp(method, "SetPrecheck")) {
    if (n != 1 || !TextOf(args, 0, &precheck)) return -1;
    return 1;
  }
  if (!std::strcmp(method, "SetPaired")) {
    Str name;
    if (n != 2 || !TextOf(args, 0, &name)) return -1;
    const int index = FindItem(name);
    if (index >= 0) items[index]->paired = TmsToInt(NumberOf(args, 1));
    return 1;
  }
  if (!std::strcmp(method, "BrowseTags")) {
    Str name;
    TmsRef* list = Arg(args, 1);
    if (n != 2 || !TextOf(args, 0, &name) || !list || std::strcmp(list->TypeName(), "List") != 0) return -1;
    const int index = FindItem(name);
    if (index >= 0) items[index]->SetTagList(list);
    return 1;
  }
  if (!std::strcmp(method, "HidePresetButtons")) {
    if (n) return -1;
    hidePresetButtons = 1;
    return 1;
  }
  if (!std::strcmp(method, "SaveAttributes")) {
    if (n) return -1;
    SaveAttributes();
    return 1;
  }
  if (!std::strcmp(method, "Close")) {
    if (n) return -1;
    if (window) {
      // Posted, not sent, so this call returns without waiting for the window to handle it. A
      // detached window gets the close message, a modal one command 1, which is IDOK.
      if (detached)
        PostMessage(window, WM_CLOSE, 0, 0);
      else
        PostMessage(window, WM_COMMAND, 1, 0);
    }
    return 1;
  }
  return 0;
}

// The item's control and, for a file or folder field, its Browse button.
void DialogObjectThing::EnableItem(int index, bool on) {
  EnableWindow(items[index]->control, on);
  if (HWND browse = window ? GetDlgItem(window, kBrowseIdBase + index) : nullptr) EnableWindow(browse, on);
}

int DialogObjectThing::CallControlMethod(const char* method, Tab<TmsRef*>& args, int at, TmsRef** out) {
  const bool isChecked = !std::strcmp(method, "IsChecked");
  const bool setChecked = !std::strcmp(method, "SetChecked");
  const bool enable = !std::strcmp(method, "Enable");
  const bool isEnabled = !std::strcmp(method, "IsEnabled");
  if (!isChecked && !setChecked && !enable && !isEnabled) return 0;
  Str name;
  if (args.Count() != (setChecked || enable ? 2 : 1) || !TextOf(args, 0, &name)) return -1;
  const int index = FindItem(name);
  DialogItem* it = index >= 0 ? items[index] : nullptr;
  HWND control = it ? it->control : nullptr;
  if (isChecked || setChecked) {
    if (!it) {
      if (setChecked) Tamsel::ExecError(interp, "No button for SetChecked", at);
      return 1;
    }
    const bool checkable = it->kind == kDlgButton || it->kind == kDlgCheck || it->kind == kDlgRadio;
    if (!checkable) return 1;
    // A check box or radio goes on without a window: IsChecked then answers 0 and SetChecked does
    // nothing.
    if (!control && it->kind == kDlgButton) {
      Tamsel::ExecError(interp, "Must Show() or Detach() before checking.", at);
      return 1;
    }
    if (isChecked) {
      *out = NewDoubleThing(interp, at, control && SendMessage(control, BM_GETCHECK, 0, 0) ? 1 : 0);
    } else if (control) {
      // Brought to 0 or 1, so an argument of 5 counts as checked and can be compared with the
      // control's own state.
      const WPARAM state = TmsToInt(NumberOf(args, 1)) != 0 ? 1 : 0;
      if (static_cast<WPARAM>(SendMessage(control, BM_GETCHECK, 0, 0)) != state) {
        SendMessage(control, BM_SETCHECK, state, 0);
        InvalidateRect(control, nullptr, TRUE);
      }
    }
    return 1;
  }
  if (enable) {
    if (!it)
      Tamsel::ExecError(interp, "No control to Enable or disable.", at);
    else if (!control)
      Tamsel::ExecError(interp, "Must Show() or Detach() before enable.", at);
    else
      EnableItem(index, TmsToInt(NumberOf(args, 1)) != 0);
    return 1;
  }
  if (!it) return 1;
  if (!control) {
    Tamsel::ExecError(interp, "Must Show() or Detach() before checking enable.", at);
    *out = NewDoubleThing(interp, at, 0);
    return 1;
  }
  *out = NewDoubleThing(interp, at, IsWindowEnabled(control) ? 1 : 0);
  return 1;
}

// The groups are asked in turn until one answers other than 0, so a name used by two groups would
// go to the earlier one.
TmsRef* DialogObjectThing::Call(const char* method, Tab<TmsRef*>& args, int at) {
  if (!method) {
    BadCall("", args, at);
    return nullptr;
  }
  TmsRef* out = nullptr;
  int r = CallItemMethod(method, args, at, &out);
  if (!r) r = CallChoiceMethod(method, args, &out);
  if (!r) r = CallBehaviourMethod(method, args, at, &out);
  if (!r) r = CallControlMethod(method, args, at, &out);
  if (!r && DialogGraphicsCallHook) r = DialogGraphicsCallHook(this, method, args, at, &out);
  // Both an unknown name (0) and wrong arguments (-1) end here; the four built-in groups have then
  // left out at null.
  if (r <= 0) BadCall(method, args, at);
  return out;
}

TmsRef* NewDialogThing::Call(const char*, Tab<TmsRef*>& args, int at) {
  Str idName, title;
  // Null for a wrong number of arguments or an id without text; the title may be missing and stays
  // empty.
  if (args.Count() < 1 || args.Count() > 2 || !TextOf(args, 0, &idName)) return nullptr;
  if (args.Count() > 1) TextOf(args, 1, &title);
  return new DialogObjectThing(interp ? interp->scene : nullptr, interp, idName, title, at);
}
