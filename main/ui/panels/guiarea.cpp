// The layout half of the panel engine: rows from definitions, bands in the
// placeholder, scrolling, pages and search.
#include "ui/panels/guiarea.h"

#include "platform/view.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/assert.h"
#include "core/base/localefree.h"
#include "ml/nnmodels.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/view.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/window.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/panels/guinterface.h"
#include "ui/panels/tooltip.h"

// The vector is allocated once and never deleted, so no destructor runs at exit while something
// may still use it.
std::vector<GuiModel>& GuiModels() {
  static auto& models = *new std::vector<GuiModel>();
  return models;
}

void ListNNModelsInPanels() {
  std::vector<GuiModel>& models = GuiModels();
  // The list is rebuilt from nothing, so calling this again leaves no duplicates.
  models.clear();
  const std::vector<std::string> names = NNModelList::NamesOfKind(-1);
  for (int n = 0; n < static_cast<int>(names.size()); ++n) {
    // Relies on NamesOfKind and NameOfKind numbering the models alike for the same kind argument,
    // so that index n means one model in both.
    const std::string folder = NNModelList::NameOfKind(n, -1);
    const NNModelInfo* info = NNModelList::Find(folder);
    GuiModel m;
    m.folder = folder.c_str();
    m.displayName = names[size_t(n)].c_str();
    m.kindMask = info ? info->kind : 0;  // kind 0 is offered by no list
    models.push_back(m);
  }
}

// ---------------------------------------------------------------------------
// Definition rows

void AreaRow::ParseSpinnerSpec(const char* text) {
  switch (kind) {
    case kGuiIntSpinner: spinnerType = 1; break;
    case kGuiRealSpinner: spinnerType = 0; break;
    case kGuiFrameSpinner: spinnerType = 2; break;
    case kGuiRealSpinner3: spinnerType = 3; break;
    case kGuiAngleSpinner: spinnerType = 4; break;
    default: AssertFailAt("!\"unknown spinner type\"", __FILE__, __LINE__);
  }
  // The defaults go in before the scan, so values that the text leaves out keep them: a text with
  // only two numbers sets the range and leaves step 1, scale 1 and three decimals.
  minimum = 0, maximum = 0, step = 1.0, scale = 1.0, decimals = 3;
  CScan(text, "%lg%lg%lg%lg%d", &minimum, &maximum, &step, &scale, &decimals);
  // Whole-number kinds show no decimals, whatever the text says.
  if (kind == kGuiIntSpinner || kind == kGuiFrameSpinner) decimals = 0;
  defaultValue = 0;
  CScan(init.Text(), "%lg", &defaultValue);
  // Angles are written in degrees but kept in radians: a maximum of 180 becomes about 3.1416 and a
  // step of 1 about 0.01745. Scale and decimals stay as written.
  if (kind == kGuiAngleSpinner) {
    constexpr double kRadPerDeg = 0.017453292519943295;
    minimum *= kRadPerDeg, defaultValue *= kRadPerDeg, maximum *= kRadPerDeg, step *= kRadPerDeg;
  }
}

void AreaRow::ParseListSpec(const char* text) {
  itemValues.clear();
  itemTexts.clear();
  // Starts at -1 so that the first item without a number gets 0. An unnumbered item is one more
  // than the item before it: "A|B|5=C|D" gives the values 0, 1, 5 and 6.
  int value = -1;
  const char* p = text;
  while (true) {
    const char* end = std::strchr(p, '|');
    Str item;
    item.SetMidC(p, 0, end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p)));
    const int eq = item.Find('=');
    // An equals sign counts only after a leading digit or minus, so "a=b" is shown whole. An item
    // with an equals sign has at least one character, which makes item[0] valid.
    const bool numbered = eq >= 0 && (std::isdigit(static_cast<unsigned char>(item[0])) || item[0] == '-');
    if (numbered) {
      value = std::atoi(item.Text());
      Str shown;
      shown.SetMid(item, eq + 1, item.Len() - eq - 1);
      item = shown;
    } else {
      ++value;
    }
    itemValues.push_back(value);
    itemTexts.push_back(item);
    // Leaving only after the item is stored keeps the last one, which has no bar behind it; an
    // empty text therefore gives one empty item with the value 0.
    if (!end) break;
    p = end + 1;
  }
}

// ---------------------------------------------------------------------------
// The engine

int GUIArea::RowPixels(int k) { return DialogUnitsToPixelsY(kRowUnits * k); }

void GUIArea::AddRows(const GuiRow* defs, int count) {
  for (int i = 0; i < count; ++i) {
    const GuiRow& d = defs[i];
    // The area owns its rows through plain pointers; Clear and Release are where they are deleted.
    auto* r = new AreaRow;
    r->id = d.id;
    r->kind = d.kind;
    std::copy(d.path, d.path + 4, r->path);
    r->name = d.name, r->labelText = d.label, r->spec = d.spec, r->init = d.init;
    r->tooltip = d.tooltip, r->group = d.group;
    // All rows of this call remember one table: the translation context if one is set, else the
    // definitions themselves.
    r->table = translationContext ? translationContext : defs;
    // The range test needs the spinner codes to be adjacent, as ParseSpinnerSpec asserts on a kind
    // it does not know. It also reads `init`, which therefore has to be copied first.
    if (r->kind >= kGuiIntSpinner && r->kind <= kGuiAngleSpinner) r->ParseSpinnerSpec(r->spec);
    if (r->kind == kGuiList) r->ParseListSpec(r->spec);
    rows.push_back(r);
  }
}

int GUIArea::VisibleRowCount() {
  RECT rc{};
  GetClientRect(placeholder, &rc);
  const int h = rc.bottom - rc.top;
  // Counts the whole bands that fit the placeholder's height; a band cut off at the bottom does
  // not count. The limit of 1001 ends the loop for any height.
  int k = 0;
  while (k < 1001 && RowPixels(k + 1) <= h) ++k;
  return k;
}

void GUIArea::SetUpSpinner(AreaRow& row) {
  Spinner* s = SpinnerOf(row.control);
  if (!s) return;
  s->kind = row.spinnerType;
  if (row.spinnerType == 1) s->decimals = 0;
  s->minimum = row.minimum;
  s->maximum = row.maximum;
  s->step = row.step;
  s->defaultValue = row.defaultValue;
  SpinnerSetValue(s, row.defaultValue);
  // Zero leaves the spinner's own number of decimals alone. Otherwise the value is set a second
  // time, because the first time came before the new decimals.
  if (row.decimals != 0) {
    s->decimals = row.decimals;
    SpinnerSetValue(s, s->value);
  }
}

void GUIArea::FillModelList(AreaRow& row) {
  // The spec is a bit mask of model kinds: 6 offers models of kind 2 and of kind 4, but not of
  // kind 1. The entry for no net comes first, so the offered models start at index 1.
  const int mask = std::atoi(row.spec.Text());
  SendMessage(row.control, CB_RESETCONTENT, 0, 0);
  SendMessage(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("(no neural net)"));
  for (const GuiModel& m : GuiModels())
    if (m.kindMask & mask) SendMessage(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m.displayName.Text()));
}

namespace {

void FillFixedList(AreaRow& row) {
  SendMessage(row.control, CB_RESETCONTENT, 0, 0);
  // Entries go in the order of itemTexts, which runs parallel to itemValues.
  for (const Str& t : row.itemTexts) SendMessage(row.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.Text()));
}

HWND Make(const char* cls, DWORD style, int x, int y, int w, int h, const char* text, HWND parent, int id) {
  // A child's menu argument is its control id.
  HWND wnd = CreateWindowEx(0, cls, text, style, x, y, w, h, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                            nullptr, nullptr);
  // Null is passed on to the row, so users of a row's control or label have to test it.
  if (!wnd) return nullptr;
  SendMessage(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(PrefFont::Get(PrefFont{99, 100, 0, 1.0})), 0);
  return wnd;
}

}  // namespace

void GUIArea::Build() {
  RECT wr{};
  GetWindowRect(placeholder, &wr);
  // Turns the rectangle's two corners from screen to parent coordinates, since the controls become
  // children of the parent, beside the placeholder and not inside it.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
  const int L = wr.left, T = wr.top, R = wr.right, W = R - L;
  const int xLeft = L + 4, wFull = W - 8;
  // Two columns with 4 pixels at each edge and a gap between them. For W = 214, half is 100, the
  // right column starts at L + 110 and is 100 wide, ending at R - 4. With W = 215 the odd pixel
  // goes to the right column.
  const int half = (W - 14) / 2, xRight = L + half + 10, wRight = (W - 14) - half;
  const int wButton = (2 * W - 16) / 3, xButton = (L + R - wButton) / 2;
  const int wThird = (W - 8) / 3, xValue = L + 10 + wThird, wValue = W - 14 - wThird;

  const int count = static_cast<int>(rows.size());
  const int last = std::min(firstRow + VisibleRowCount(), count);
  int band = 0;
  for (int i = firstRow; i < last; ++i) {
    AreaRow& r = *rows[i];
    // A row with an id stands for a control the dialog already has: it is looked up and filled,
    // but takes no band and gets no new window.
    if (r.id != 0) {
      r.control = GetDlgItem(parent, r.id);
      if (r.kind == kGuiList && r.control) FillFixedList(r);
      // Called even without a control, because it also fills the row's own id and text lists.
      if (r.kind == kGuiObjectList) FillObjectList(i);
      if (r.kind == kGuiModelList && r.control) FillModelList(r);
      continue;
    }
    // The height is the difference of two band offsets, so bands meet exactly even where the unit
    // conversion rounds. With offsets of 20 and 41 for band 1, y is T + 24 and h is 21 - 4 = 17.
    const int y = T + 4 + RowPixels(band), h = RowPixels(band + 1) - RowPixels(band) - 4;
    ++band;
    // Counted by row and not by band, so a row keeps its id however far the area is scrolled.
    const int id = baseId + i;
    const char* label = r.labelText.Text();
    switch (r.kind) {
      case kGuiEdit:
        r.control = Make("REdit", 0x50810081, xRight, y, wRight, h, r.init, parent, id);
        // The low byte 2 is kTextrRight, which sets the label against its control. Moving it down
        // by 6 and taking 6 off its height leaves the bottom edge in line with the field.
        r.label = Make("Textr", 0x50000002, xLeft, y + 6, half, h - 6, label, parent, 0);
        break;
      case kGuiIntSpinner:
      case kGuiRealSpinner:
      case kGuiFrameSpinner:
      case kGuiRealSpinner3:
      case kGuiAngleSpinner:
        r.control = Make("Spinner", 0x50010000, xRight, y, wRight, h, "", parent, id);
        r.label = Make("Textr", 0x50000002, xLeft, y + 6, half, h - 6, label, parent, 0);
        SetUpSpinner(r);
        break;
      case kGuiCheck:
        r.control = Make("Chekr", 0x50010023, xLeft, y, wFull, h, label, parent, id);
        break;
      case kGuiRadioFirst:
        // Differs from the following radio buttons by WS_GROUP, which starts a new group, so that
        // a choice here does not clear the radios of an earlier one.
        r.control = Make("Chekr", 0x50030004, xLeft, y, wFull, h, label, parent, id);
        break;
      case kGuiRadio:
        r.control = Make("Chekr", 0x50010004, xLeft, y, wFull, h, label, parent, id);
        break;
      case kGuiButton:
        r.control = Make("Butt", 0x50010000, xButton, y, wButton, h, label, parent, id);
        break;
      case kGuiText:
        // Three asterisks anywhere in the label switch on kTextrBold; they are not removed from
        // the text.
        r.label = Make("Textr", std::strstr(label, "***") ? 0x50000008 : 0x50000000, xLeft, y, wFull, h, label,
                       parent, 0);
        break;
      case kGuiList:
      case kGuiObjectList:
      case kGuiModelList:
        r.control = Make("Boxer", 0x50010003, xRight, y, wRight, h, "", parent, id);
        r.label = Make("Textr", 0x50000002, xLeft, y + 4, half, h - 4, label, parent, 0);
        if (!r.control) break;
        if (r.kind == kGuiList) FillFixedList(r);
        if (r.kind == kGuiObjectList) FillObjectList(i);
        if (r.kind == kGuiModelList) FillModelList(r);
        break;
      case kGuiValueText:
      case kGuiFileText:
        // The text is kept as the row's control and has an id, unlike plain text rows, which only
        // have a label.
        r.control = Make("Textr", 0x50000001, xLeft, y, wFull, h, label, parent, id);
        break;
      case kGuiButtonValue:
        r.control = Make("Butt", 0x50010000, xLeft, y, wThird, h, label, parent, id);
        // Here the label field holds the value beside the button and starts empty; the row's
        // caption is on the button.
        r.label = Make("Textr", 0x50000000, xValue, y + 6, wValue, h - 6, "", parent, 0);
        break;
      default:  // blank lines, and codes above 17 laid out as blanks
        break;
    }
  }
  // A reader names each field, spinner and list by its row's label, which
  // is made after it.
  for (int i = firstRow; i < last; ++i) {
    AreaRow& r = *rows[i];
    // Button-and-value rows are left out because their label is the value, not a caption for the
    // control.
    if (r.id == 0 && r.control && r.label && r.kind != kGuiButtonValue) SetAccessibleName(r.control, r.labelText.Text());
  }
  // Both calls come after the loops because they need the finished set of controls.
  SetupDialogKeyLoop(parent);
  CreateAreaToolTips(this);
}

void GUIArea::DestroyControls() {
  for (AreaRow* r : rows) {
    // The dialog's own controls are only forgotten, never destroyed; Build looks them up again by
    // id.
    if (r->id != 0) {
      r->control = nullptr;  // the dialog's own control
      continue;
    }
    if (r->label) DestroyWindow(r->label);
    if (r->control) DestroyWindow(r->control);
    r->label = r->control = nullptr;
  }
}

void GUIArea::Clear() {
  // The windows go first, since their handles are kept only in the rows deleted next.
  DestroyControls();
  for (AreaRow* r : rows) delete r;
  rows.clear();
}

void GUIArea::Release() {
  // Unlike Clear this destroys no windows: it runs while the placeholder is being destroyed, and
  // the controls belong to the parent.
  for (AreaRow* r : rows) delete r;
  rows.clear();
  delete[] extras;
  extras = nullptr;
  extraCount = 0;
  delete iface;
  iface = nullptr;
}

void GUIArea::ScrollTo(int first) {
  // Has to come before Build, which overwrites the handles and would leave the old controls on
  // screen with nothing pointing to them.
  DestroyControls();
  const int count = static_cast<int>(rows.size());
  // Keeps the first row within the list: with 10 rows a request for 15 gives 9 and one for -3
  // gives 0. An empty list gives 0.
  firstRow = std::max(0, std::min(first, std::max(count, 1) - 1));
  Build();
  UpdateControls(-1);
}

int GUIArea::NextGroup(int row) {
  const int count = static_cast<int>(rows.size());
  // A row outside the list counts as having an empty group, so NextGroup(-1) finds the first row
  // with a group name.
  const char* group = row >= 0 && row < count ? rows[row]->group.Text() : "";
  for (int i = row + 1; i < count; ++i)
    if (i >= 0 && std::strcmp(rows[i]->group.Text(), group) != 0) return i;
  return -1;
}

int GUIArea::GroupStart(int page) {
  if (page < 0) return -1;
  int row = 0;
  // Steps one group start at a time and stops at -1 when the pages run out. For rows with the
  // groups A A B B C, page 1 starts at row 2, page 2 at row 4, and page 3 gives -1.
  for (int n = 0; n < page && row >= 0; ++n) row = NextGroup(row);
  return row;
}

int GUIArea::GroupOf(int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return -1;
  int page = 0;
  // The reverse of GroupStart: with the groups A A B B C, row 3 is on page 1. A page is a run of
  // equal names, so a name that returns after another group counts as a new page.
  for (int next = NextGroup(0); next >= 0 && next <= row; next = NextGroup(next)) ++page;
  return page;
}

// Uses at(), so a row outside the list throws.
void GUIArea::GetGroupName(int row, Str* out) { *out = rows.at(row)->group; }

int GUIArea::Find(const char* text, int start, int direction) {
  if (!text) return -1;
  const int count = static_cast<int>(rows.size());
  // Moves before it tests, so the search begins beside `start`, wraps around, and tries `start`
  // itself last: with 5 rows, forward from 3, the order is 4, 0, 1, 2, 3. A start of -1 begins at
  // the first row going forward, or at the last going back.
  int i = start;
  for (int n = 0; n < count; ++n) {
    if (direction < 0)
      i = i <= 0 ? count - 1 : i - 1;
    else
      i = i >= count - 1 ? 0 : i + 1;
    const AreaRow& r = *rows[i];
    if (AsciiCaseFind(r.labelText.Text(), text) || AsciiCaseFind(r.tooltip.Text(), text)) return i;
  }
  return -1;
}

void GUIArea::FillObjectList(int index) {
  AreaRow& r = *rows.at(index);
  QilI* scene = iface ? iface->GetSceneInterface() : nullptr;
  if (!scene) AssertFailAt("qmf", __FILE__, __LINE__);
  // All lists are emptied before the spec is read, so an unknown spec leaves an empty list and not
  // the old one.
  r.itemValues.clear();
  r.itemIds.clear();
  r.itemTexts.clear();
  if (r.control) SendMessage(r.control, CB_RESETCONTENT, 0, 0);
  // Adds one entry to the ids, the texts and the control together, so one index fits all three.
  // The object's unique id is kept in place of its row number.
  auto add = [&](int table, int row, int nameField, int idField) {
    Str name;
    scene->GetString(&name, table, row, nameField);
    int64_t id = 0;
    scene->Get(DT_LONG, &id, 8, table, row, idField);
    r.itemIds.push_back(id);
    r.itemTexts.push_back(name);
    if (r.control) SendMessage(r.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Text()));
  };
  const Str& what = r.spec;
  if (what == "trk") {
    const int n = scene->GetSafeCount(A_TRACKER);
    for (int i = 0; i < n; ++i) add(A_TRACKER, i, TrkF::Name, TrkF::UniqueId);
  } else if (what == "atrk") {
    const int obj = scene->activeObject.row;
    // With no active object the count is 0 and the list stays empty.
    const int n = obj >= 0 ? scene->GetSafeCount(A_OBJ, obj, ObjF::Trackers) : 0;
    for (int k = 0; k < n; ++k) {
      const int t = scene->GetInt(A_OBJ, obj, ObjF::Trackers, k);
      // Negative entries in the object's tracker list name no tracker and are skipped.
      if (t >= 0) add(A_TRACKER, t, TrkF::Name, TrkF::UniqueId);
    }
  } else if (what == "msh") {
    const int n = scene->GetSafeCount(A_MESH);
    for (int i = 0; i < n; ++i) add(A_MESH, i, MeshF::Name, MeshF::UniqueId);
  } else {
    const bool cam = what.CompareNoCase("cam") == 0, obj = what.CompareNoCase("obj") == 0,
               both = what.CompareNoCase("both") == 0;
    if (!cam && !obj && !both) return;
    const int n = scene->GetSafeCount(A_OBJ);
    for (int i = 0; i < n; ++i) {
      // An object that is its own host counts as a camera, and one hosted by another as an object:
      // if object 2 has host 0, "cam" leaves it out while "obj" and "both" list it.
      const bool hostsItself = scene->GetInt(A_OBJ, i, ObjF::Host) == i;
      if (both || (cam && hostsItself) || (obj && !hostsItself)) add(A_OBJ, i, ObjF::Name, ObjF::UniqueId);
    }
  }
}

// ---------------------------------------------------------------------------
// The window class

GUIArea* GUIAreaOf(HWND placeholder) {
  if (!placeholder) return nullptr;
  char name[16] = {};
  // The class is checked because another class may keep something else in its user data. A name
  // too long for the buffer cannot match, so its size is enough.
  if (!GetClassName(placeholder, name, sizeof name) || std::strcmp(name, "GUIArea") != 0) return nullptr;
  return reinterpret_cast<GUIArea*>(GetWindowLongPtr(placeholder, GWLP_USERDATA));
}

namespace {

LRESULT GUIAreaProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      auto* area = new GUIArea;
      area->placeholder = w;
      area->parent = GetParent(w);
      SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<intptr_t>(area));
      EnableWindow(w, FALSE);  // the controls over it take the mouse
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Draws nothing, but the pair is needed to mark the area as painted; otherwise WM_PAINT
      // would keep coming.
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_DESTROY: {
      GUIArea* area = GUIAreaOf(w);
      // Cleared before the area is freed, so that GUIAreaOf answers null from here on.
      SetWindowLongPtr(w, GWLP_USERDATA, 0);
      if (area) area->Release();
      delete area;
      return 0;
    }
    default:
      return DefWindowProc(w, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterGUIArea() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = GUIAreaProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // Must stay the same as the name GUIAreaOf compares with, or no placeholder would be recognised.
  wc.lpszClassName = "GUIArea";
  RegisterClass(&wc);
}
