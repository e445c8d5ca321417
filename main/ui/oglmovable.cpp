/*
 * Builds movable toolbars from presets or an XML file, computes their rectangles and keeps them in
 * place when the view changes size. LoadDefinitions tries the presets first, then the file; both
 * make bars through NewBar, add buttons and call Layout, which turns a bar's location into
 * rectangles along a text or an icon path. Each bar stands in two lists: barsInOrder keeps the
 * order of creation, while bars is rearranged by MoveToFront. OnViewResize works from the
 * rectangles of the last Layout and from the nominal size, which it then replaces with the new
 * view size.
 */
#include "ui/oglmovable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "platform/dc.h"
#include "platform/text.h"
#include "prefs/wfpreset.h"
#include "script/text/xmlnode.h"
#include "ui/oglfont.h"
#include "ui/ressyms.h"

namespace {

constexpr char kDefinitionsType[] = "Movable Toolbar Definitions";

// The barFont entry may be absent, so TextMeasure tests it before calling.
OGLToolbarServices gServices;

// Measures the texts of one layout: with the bar's OpenGL font, else with
// its GDI font in a context of its window held for the layout.
class TextMeasure {
public:
  // With an OpenGL font no device context is taken and dc_ stays null, which also tells the
  // destructor that there is nothing to undo.
  explicit TextMeasure(const OGLMovableBar* bar) : bar_(bar) {
    if (bar->font) return;
    dc_ = GetDC(bar->window);
    HFONT font = gServices.barFont ? gServices.barFont(bar->largeFont) : nullptr;
    if (font) old_ = SelectObject(dc_, font);
  }
  ~TextMeasure() {
    if (!dc_) return;
    // The former font goes back before the context is released, so that the bar's font is not left
    // selected in it.
    if (old_) SelectObject(dc_, old_);
    ReleaseDC(bar_->window, dc_);
  }
  // A copy would release the same context twice.
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  // The extent of a text, each side up to the next whole pixel.
  SIZE Size(const char* text) const {
    if (bar_->font) {
      double r[4];
      OGLFont::MeasureText(bar_->font, text, r);
      return SIZE{static_cast<LONG>(std::ceil(r[2] - r[0])), static_cast<LONG>(std::ceil(r[3] - r[1]))};
    }
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only grows r to the text's extent and draws nothing; DT_NOPREFIX makes an
    // ampersand count as a character instead of an underline mark.
    DrawText(dc_, text, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_CENTER | DT_VCENTER);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }

private:
  const OGLMovableBar* bar_;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Bars are laid out in 64 bits and kept within these bounds, far beyond any
// view, so that a definitions file or an arrangement with absurd places or
// sizes gives absurd but well-defined rectangles: sums and differences of
// coordinates never leave 32 bits.
constexpr int64_t kLocationLimit = int64_t{1} << 28, kRectLimit = int64_t{1} << 29;

// Clamps while still in 64 bits, so the narrowing cast cannot change the value.
LONG Bounded(int64_t v, int64_t limit) { return static_cast<LONG>(std::clamp(v, -limit, limit)); }

RECT Box(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return RECT{Bounded(left, kRectLimit), Bounded(top, kRectLimit), Bounded(right, kRectLimit),
              Bounded(bottom, kRectLimit)};
}

// All rows share one height, that of the tallest text plus 4, so every text has to be measured
// before the first rectangle is set.
void LayoutTextBar(OGLMovableBar* bar, int64_t x, int64_t y) {
  const int n = bar->buttons.Count();
  const TextMeasure measure(bar);
  SIZE title = measure.Size(bar->name.Text());
  // In a stacked bar the title shares its row with the 24-wide close box, so both count towards
  // the common width.
  int64_t w = bar->stacked ? title.cx + int64_t{24} : title.cx, h = title.cy;
  Tab<LONG> widths;
  for (int i = 0; i < n; ++i) {
    SIZE s = measure.Size(bar->buttons[i]->name.Text());
    widths.Append(s.cx);
    w = std::max<int64_t>(w, s.cx);
    h = std::max<int64_t>(h, s.cy);
  }
  const int64_t row = h + 4;
  // Example at (0, 0): title 50 x 14 and buttons 40 and 90 wide give w = max(74, 40, 90) = 90 and
  // row = 18. The bar is 106 x 54, with the close box at 0..24, the grip at 24..106 and the first
  // button at y 18..36.
  if (bar->stacked) {
    bar->closeRect = Box(x, y, x + 24, y + row);
    bar->gripRect = Box(x + 24, y, x + w + 16, y + row);
    for (int i = 0; i < n; ++i) bar->buttons[i]->rect = Box(x, y + (i + 1) * row, x + w + 16, y + (i + 2) * row);
    bar->barRect = Box(x, y, x + w + 16, y + (n + 1) * row);
    return;
  }
  // Code 15 switches the bitmap font to its second (bold) face for the title.
  Str grip;
  if (bar->font) grip.AppendChar('\x0f');
  grip.AppendStr(bar->name);
  // The title is measured again with the code in front, since its widths now come from the other
  // face.
  int64_t right = x + measure.Size(grip.Text()).cx + 16;
  bar->gripRect = Box(x, y, right, y + row);
  // Each button starts where the last one ended: with the grip ending at 76, texts of 40 and 90
  // take 76..132 and 132..238, and the close box 238..262.
  for (int i = 0; i < n; ++i) {
    bar->buttons[i]->rect = Box(right, y, right + widths[i] + 16, y + row);
    right += widths[i] + 16;
  }
  bar->closeRect = Box(right, y, right + 24, y + row);
  bar->barRect = Box(x, y, right + 24, y + row);
}

// Grip and close box take half a cell each, at the two ends of the bar. With cells of 32 and two
// buttons in a row, the grip is 0..16, the buttons 16..48 and 48..80, and the close box 80..96.
void LayoutIconBar(OGLMovableBar* bar, int64_t x, int64_t y) {
  const int64_t w = bar->cellSize.cx, h = bar->cellSize.cy;
  const int n = bar->buttons.Count();
  if (bar->stacked) {
    bar->gripRect = Box(x, y, x + w, y + h / 2);
    for (int i = 0; i < n; ++i) bar->buttons[i]->rect = Box(x, y + h / 2 + i * h, x + w, y + h / 2 + (i + 1) * h);
    bar->closeRect = Box(x, y + h / 2 + n * h, x + w, y + h / 2 + n * h + h / 2);
    bar->barRect = Box(x, y, x + w, y + h / 2 + n * h + h / 2);
  } else {
    bar->gripRect = Box(x, y, x + w / 2, y + h);
    for (int i = 0; i < n; ++i) bar->buttons[i]->rect = Box(x + w / 2 + i * w, y, x + w / 2 + (i + 1) * w, y + h);
    const int64_t close = x + w / 2 + n * w;
    bar->closeRect = Box(close, y, close + w / 2, y + h);
    bar->barRect = Box(x, y, close + w / 2, y + h);
  }
}

// "%d,%d" into a point; false (point unchanged) when it does not read.
bool ReadPair(const XmlNode* node, const char* name, LONG* a, LONG* b) {
  Str v;
  int x, y;
  // Both numbers must read: "12" alone counts as one conversion and is refused.
  if (!node->GetAttribute(Str(name), v) || std::sscanf(v.Text(), "%d,%d", &x, &y) != 2) return false;
  *a = x;
  *b = y;
  return true;
}

// The fallback stands in only for an absent attribute; one that is present but not a number reads
// as 0.
int ReadNumber(const XmlNode* node, const char* name, int fallback) {
  Str v;
  return node->GetAttribute(Str(name), v) ? std::atoi(v.Text()) : fallback;
}

void AddDefinedButton(OGLMovableBar* bar, const char* idText, const char* name, const char* tip) {
  int id = OGLMovableBars::ResolveButtonId(idText, kResourceSymbols);
  // An id that resolves to 0 names no known command, and its button is left out.
  if (id != 0) OGLMovableBar::AddButton(bar, id, idText, name, tip, "");
}

}  // namespace

void InstallToolbarServices(const OGLToolbarServices& services) { gServices = services; }
const OGLToolbarServices& ToolbarServices() { return gServices; }

// Leaves location, window, owner, buttons and rectangles alone; NewBar sets the window and owner,
// the loaders the location.
void OGLMovableBar::Init(OGLMovableBar* bar, const char* name, OGLFont* font, OGLIcons* icons, SIZE cell,
                         POINT iconOffset, int largeFont, const char* key) {
  bar->name = name;
  bar->key = key;
  bar->stacked = bar->txtonly = 0;
  bar->visible = 1;
  bar->font = font;
  bar->icons = icons;
  bar->cellSize = cell;
  bar->iconOffset = iconOffset;
  bar->largeFont = largeFont;
  bar->tracking = bar->pressedId = bar->hotId = bar->gripFlags = bar->closeFlags = bar->moving = 0;
  bar->savedMode = nullptr;
  bar->savedNavigation = 0;
}

// The bar owns the new button until Free. Its rectangle is not set here, so a Layout must follow.
void OGLMovableBar::AddButton(OGLMovableBar* bar, int id, const char* idText, const char* name, const char* tip,
                              const char* extra) {
  OGLMovableButton* b = new OGLMovableButton();
  b->id = id;
  b->idText = idText;
  b->name = name;
  // Bar key "Main::Tools" and name "Zoom" give "Main::Tools::Zoom". SetButtonText later changes
  // the name but not this key.
  b->key.AppendStr(bar->key);
  b->key.Append("::");
  b->key.Append(name);
  b->tip = tip;
  b->extra = extra;
  bar->buttons.Append(b);
}

void OGLMovableBar::Layout(OGLMovableBar* bar) {
  // The bounded location is stored back, so later moves start from the place the bar was really
  // laid out at. Its limit is half that of the rectangles, which leaves room for the bar's own
  // size.
  bar->location = POINT{Bounded(bar->location.x, kLocationLimit), Bounded(bar->location.y, kLocationLimit)};
  if (bar->txtonly) LayoutTextBar(bar, bar->location.x, bar->location.y);
  else LayoutIconBar(bar, bar->location.x, bar->location.y);
}

// An unknown id gives 0, the same as a button that is not checked.
int OGLMovableBar::GetChecked(const OGLMovableBar* bar, int id) {
  for (int i = 0; i < bar->buttons.Count(); ++i)
    if (bar->buttons[i]->id == id) return bar->buttons[i]->checked;
  return 0;
}

// Deletes the buttons but not the bar itself, which the container's destructor deletes afterwards.
void OGLMovableBar::Free(OGLMovableBar* bar) {
  for (int i = 0; i < bar->buttons.Count(); ++i) delete bar->buttons[i];
  bar->buttons.Clear();
}

OGLMovableBars::~OGLMovableBars() {
  // The bars list holds the same pointers, so freeing through one list is enough and through both
  // would delete twice.
  for (int i = 0; i < barsInOrder.Count(); ++i) {
    OGLMovableBar::Free(barsInOrder[i]);
    delete barsInOrder[i];
  }
}

// The container owns the returned bar. The caller sets its flags and location and then calls
// Layout. A size of 32 gives 32 x 32 cells with the icon offset at their centre, (16, 16).
OGLMovableBar* OGLMovableBars::NewBar(const char* name, OGLFont* font, OGLIcons* icons, int size,
                                      const char* prefix) {
  Str key(prefix);
  key.Append("::");
  key.Append(name);
  OGLMovableBar* bar = new OGLMovableBar();
  OGLMovableBar::Init(bar, name, font, icons, SIZE{size, size}, POINT{size / 2, size / 2}, largeFont, key.Text());
  bar->window = window;
  bar->owner = this;
  bars.Append(bar);
  barsInOrder.Append(bar);
  return bar;
}

int OGLMovableBars::ResolveButtonId(const char* idText, const ResourceSymbol* table) {
  if (!idText) idText = "";
  // A leading digit means a literal number, so "1203" gives 1203; anything else must match a
  // symbol name exactly. The cast keeps isdigit defined for bytes above 127.
  if (std::isdigit(static_cast<unsigned char>(idText[0]))) return std::atoi(idText);
  // The table ends at an entry with a null name.
  for (const ResourceSymbol* s = table; s && s->name; ++s)
    if (std::strcmp(s->name, idText) == 0) return s->id;
  return 0;
}

int OGLMovableBars::LoadDefinitionsFromPresets(OGLMovableBars* c, const WFPreset* current, const char* name,
                                               OGLFont* font, OGLIcons* icons, const char* prefix) {
  if (!current) return 0;
  int index = current->FindChildIndexByName(name);
  if (index < 0 || std::strcmp(current->Child(index)->type.Text(), kDefinitionsType) != 0) return 0;
  const WFPreset* defs = current->Child(index);
  // The typed reads take only values of the expected kind: a value of
  // another kind is passed over and the default holds.
  defs->GetInt("nomwid", &c->nomwid);
  defs->GetInt("nomhei", &c->nomhei);
  for (int i = 0; i < defs->ChildCount(); ++i) {
    const WFPreset* def = defs->Child(i);
    // These hold for whatever the preset does not give: a visible, unstacked text bar at the
    // origin.
    int stacked = 0, txtonly = 1, visible = 1, size = 32;
    POINT location{0, 0};
    def->GetInt("stacked", &stacked);
    def->GetInt("txtonly", &txtonly);
    def->GetInt("visible", &visible);
    def->GetPnt("location", &location);
    def->GetInt("size", &size);
    OGLMovableBar* bar = c->NewBar(def->name.Text(), font, icons, size, prefix);
    bar->stacked = stacked;
    bar->txtonly = txtonly;
    bar->visible = visible;
    bar->location = location;
    OGLMovableBar::Layout(bar);
    for (int k = 0; k < def->ChildCount(); ++k) {
      const WFPreset* b = def->Child(k);
      // A child without a type counts as a text button, and one without a tip uses its name.
      Str type("Text"), tip(b->name), idText;
      b->GetStr("type", &type);
      if (std::strcmp(type.Text(), "Text") != 0) continue;
      b->GetStr("tip", &tip);
      b->GetStr("id", &idText);
      AddDefinedButton(bar, idText.Text(), b->name.Text(), tip.Text());
    }
    // Laid out again because the buttons just added decide the bar's extent.
    OGLMovableBar::Layout(bar);
  }
  return 1;
}

int OGLMovableBars::LoadDefinitionsFromFile(OGLMovableBars* c, const char* path, OGLFont* font, OGLIcons* icons,
                                            const char* prefix) {
  // Each return below releases doc first; root only points into its tree and must not be used
  // after that.
  XmlNode* doc = new XmlNode();
  if (!doc->ReadFile(path)) {
    doc->Release();
    return 0;
  }
  const XmlNode* root = doc;
  // When the top node is the "xml" one, the definitions are its first child; otherwise the top
  // node holds them itself.
  if (std::strcmp(doc->tag.Text(), "xml") == 0) {
    if (doc->ChildCount() == 0) {
      doc->Release();
      return 0;
    }
    root = doc->Child(0);
  }
  LONG w, h;
  if (ReadPair(root, "nominal", &w, &h)) {
    c->nomwid = w;
    c->nomhei = h;
  }
  for (int i = 0; i < root->ChildCount(); ++i) {
    const XmlNode* def = root->Child(i);
    Str name;
    if (!def->GetAttribute(Str("name"), name)) continue;
    OGLMovableBar* bar = c->NewBar(name.Text(), font, icons, ReadNumber(def, "size", 32), prefix);
    bar->stacked = ReadNumber(def, "stacked", 0);
    bar->txtonly = ReadNumber(def, "text", 1);
    bar->visible = ReadNumber(def, "visible", 1);
    ReadPair(def, "location", &bar->location.x, &bar->location.y);
    for (int k = 0; k < def->ChildCount(); ++k) {
      const XmlNode* b = def->Child(k);
      if (std::strcmp(b->tag.Text(), "Text") != 0) continue;
      // The order matters: tip takes the name before its own attribute is read, so the name serves
      // as the default tip.
      Str bname("Unknown"), tip, idText;
      b->GetAttribute(Str("name"), bname);
      tip = bname;
      b->GetAttribute(Str("tip"), tip);
      // Without an id there is no command to run, so the entry is skipped.
      if (!b->GetAttribute(Str("id"), idText)) continue;
      AddDefinedButton(bar, idText.Text(), bname.Text(), tip.Text());
    }
    OGLMovableBar::Layout(bar);
  }
  doc->Release();
  return 1;
}

// The user's file wins only if it can be opened. The support path is returned unchecked, so a
// missing file shows up later as a failed read.
Str OGLMovableBars::DefinitionsFilePath(const char* fileName) {
  Str path;
  if (UserFolder) {
    path.Printf("%s/%s", UserFolder, fileName);
    if (FILE* f = OpenRegularFile(path.Text())) {
      std::fclose(f);
      return path;
    }
  }
  path.Printf("%s/%s", SupportFolder ? SupportFolder : ".", fileName);
  return path;
}

int OGLMovableBars::LoadDefinitions(OGLMovableBars* c, const WFPreset* current, const char* name,
                                    const char* fileName, OGLFont* font, OGLIcons* icons, const char* prefix) {
  // A matching preset ends the search even when it defines no bars; the file is not added to it.
  if (LoadDefinitionsFromPresets(c, current, name, font, icons, prefix)) return 1;
  return LoadDefinitionsFromFile(c, DefinitionsFilePath(fileName).Text(), font, icons, prefix);
}

void OGLMovableBars::OnViewResize(OGLMovableBars* c, int width, int height) {
  // A 0 x 0 view would send every bar to (4, 4) and become the nominal size, losing the
  // arrangement.
  if (width == 0 && height == 0) return;
  c->largeFont = 0;
  for (int i = 0; i < c->bars.Count(); ++i) {
    OGLMovableBar* bar = c->bars[i];
    bar->largeFont = c->largeFont;
    // In 64 bits: a nominal size read from outside may be anything.
    const int64_t bw = int64_t{bar->barRect.right} - bar->barRect.left;
    const int64_t bh = int64_t{bar->barRect.bottom} - bar->barRect.top;
    int64_t x = bar->location.x, y = bar->location.y;
    // A bar in the far half keeps its distance from the far edge. From 1000 to 1200 wide, x = 900
    // becomes 1100 while x = 100 stays.
    if (x >= c->nomwid / 2) x += int64_t{width} - c->nomwid;
    if (y >= c->nomhei / 2) y += int64_t{height} - c->nomhei;
    // Pulls the bar back inside with a margin of 4: a bar 200 wide at 1150 in a view of 1200 moves
    // to 996.
    if (x + bw + 4 > width) x = width - 4 - bw;
    if (y + bh + 4 > height) y = height - 4 - bh;
    // Tested last, so a bar larger than the view keeps its left and top edges visible.
    if (x <= 3) x = 4;
    if (y <= 3) y = 4;
    bar->location = POINT{Bounded(x, kLocationLimit), Bounded(y, kLocationLimit)};
    OGLMovableBar::Layout(bar);
  }
  // Set after the loop, as every bar has to be compared with the old size.
  c->nomwid = width;
  c->nomhei = height;
}

// Changes only bars, not barsInOrder; a bar that is not listed changes nothing.
void OGLMovableBars::MoveToFront(OGLMovableBars* c, OGLMovableBar* bar) {
  for (int i = 0; i < c->bars.Count(); ++i) {
    if (c->bars[i] != bar) continue;
    c->bars.RemoveAt(i);
    c->bars.InsertAt(0, bar);
    return;
  }
}

void OGLMovableBars::UpdateStates(OGLMovableBars* c, OGLMovableOracle* oracle) {
  for (int i = 0; i < c->bars.Count(); ++i) {
    OGLMovableBar* bar = c->bars[i];
    // Buttons of a hidden bar are not queried and keep their last state.
    if (!bar->visible) continue;
    for (int k = 0; k < bar->buttons.Count(); ++k) {
      OGLMovableButton* b = bar->buttons[k];
      if (b->id <= 0) continue;
      int32_t checked = 0, colour = 0;
      float alpha = 0;
      int got = oracle->GetCommandState(b->id, &checked, &colour, &alpha);
      // Each bit says which value the oracle supplied: 5 updates checked and alpha and leaves the
      // colour as it was.
      if (got & 1) b->checked = checked;
      if (got & 2) b->colour = static_cast<uint32_t>(colour);
      if (got & 4) b->alpha = alpha;
    }
  }
}

void OGLMovableBars::SetButtonText(OGLMovableBars* c, int id, const char* text) {
  for (int i = 0; i < c->barsInOrder.Count(); ++i) {
    OGLMovableBar* bar = c->barsInOrder[i];
    for (int k = 0; k < bar->buttons.Count(); ++k) {
      if (bar->buttons[k]->id != id) continue;
      bar->buttons[k]->name = text;
      // Leaves only the inner loop: the first match in each bar is renamed, so a command present
      // in several bars changes in all of them. Rectangles keep the old text's width until the
      // next Layout.
      break;
    }
  }
}
