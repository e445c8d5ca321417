/*
 * Arranges the main window's child windows from an XML layout file. LayoutMainWindow rereads the
 * file when its stamp has changed, picks the first Layout whose conditions hold, and checks it
 * with LayoutIsWhole before the walk moves any window. The walk hands each element a rectangle,
 * which margins shrink and splits divide until a window element takes it. The document, its stamps
 * and the flag for a logged fault live on the scene, while the hooks are shared by the whole
 * process. With a query rectangle the walk moves no window and reports where the content window
 * would go.
 */
#include "ui/winlayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "script/text/xmlnode.h"

namespace {

bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }

bool PanelDocked(QilI* scene) { return scene->floatPanel == 0 && scene->currentPanelWindow; }

// Sizes and margins from the file stay within this many pixels either way,
// so sums of them never overflow an int; no screen is wider.
constexpr long long kMaxLayoutPixels = 1 << 20;

int ClampPixels(long long v) { return static_cast<int>(std::clamp(v, -kMaxLayoutPixels, kMaxLayoutPixels)); }
int ClampPixels(double v) {
  // clamp hands a NaN through, and lround of it has no defined result.
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1.0 * kMaxLayoutPixels, 1.0 * kMaxLayoutPixels)));
}

// A number from the file, clamped; text that is no number is 0.
int PixelsOf(const char* text) { return ClampPixels(std::strtoll(text, nullptr, 10)); }

// The size of one term, before its condition and operator.
LayoutSize TermSize(QilI* scene, const std::string& operand, const RECT& r) {
  // A missing operand counts as 0 by 0, which lets an expression start with a sign, as in "-5", or
  // go on after a percentage.
  if (operand.empty()) return {};
  if (std::isdigit(static_cast<unsigned char>(operand[0]))) {
    const int n = PixelsOf(operand.c_str());
    return {n, n};
  }
  if (operand == "this") return {r.right - r.left, r.bottom - r.top};
  return LayoutNaturalSize(scene, operand.c_str());
}

LayoutHooks gHooks;

LayoutSize ClientSize(HWND w) {
  RECT c{};
  GetClientRect(w, &c);
  return {c.right - c.left, c.bottom - c.top};
}

// The natural size of the docked panels: what their templates give, not the
// carrier's, which is made at a fixed size and only ever laid out: the
// widest panel, and the panels' heights one below the other.
LayoutSize PanelsSize(HWND carrier, HWND panel) {
  if (carrier == panel) return ClientSize(panel);
  LayoutSize size;
  // Panels of 200 by 300 and 250 by 100 give 250 by 400. Hidden children count as well.
  for (HWND p = GetWindow(carrier, GW_CHILD); p; p = GetWindow(p, GW_HWNDNEXT)) {
    const LayoutSize s = ClientSize(p);
    size.width = std::max(size.width, s.width);
    size.height += s.height;
  }
  return size;
}

}  // namespace

void InstallLayoutHooks(const LayoutHooks& hooks) { gHooks = hooks; }

// Null for an unknown name and for a window that is missing or already destroyed. "panel" gives
// the panel's parent if it has one, as that is the window to move.
HWND LayoutWindowByName(QilI* scene, const char* name) {
  if (!scene || !name) return nullptr;
  if (Is(name, "panel")) {
    HWND panel = scene->currentPanelWindow;
    if (!panel || !IsWindow(panel)) return nullptr;
    HWND carrier = GetParent(panel);
    return carrier ? carrier : panel;
  }
  static const struct {
    const char* name;
    HWND QilI::*window;
  } kNames[] = {
      {"toptab", &QilI::roomTabBar},    {"toolbar", &QilI::mainToolbar},  {"unredo", &QilI::unredoBar},
      {"support", &QilI::supportBar},   {"selector", &QilI::selectorBar}, {"playbar", &QilI::playBar},
      {"timebar", &QilI::timeBar},      {"content", &QilI::contentWindow}, {"status", &QilI::statusWindow},
      {"error", &QilI::errorView},
  };
  for (const auto& n : kNames) {
    if (!Is(name, n.name)) continue;
    HWND w = scene->*n.window;
    return w && IsWindow(w) ? w : nullptr;
  }
  return nullptr;
}

LayoutSize LayoutNaturalSize(QilI* scene, const char* name) {
  HWND w = LayoutWindowByName(scene, name);
  if (!w) return {};
  if (w == scene->playBar) {
    // The play bar never changes its size: measured once per process.
    static LayoutSize playBar;
    if (playBar.width == 0) playBar = ClientSize(w);
    return playBar;
  }
  if (w == scene->roomTabBar) {
    const int width = gHooks.roomTabsWidth ? gHooks.roomTabsWidth(scene, w) : 0;
    return {width, ClientSize(w).height};
  }
  if (Is(name, "panel")) return PanelsSize(w, scene->currentPanelWindow);
  return ClientSize(w);
}

// An unknown name is false, so "?x" drops its term and "~x" keeps it.
bool LayoutSizeCondition(QilI* scene, const char* name) {
  if (Is(name, "unredo")) return PrefInt(kPrefUndoBar) != 0;
  if (Is(name, "panel")) return scene && PanelDocked(scene);
  if (Is(name, "playbar")) return scene && scene->playBar;
  if (Is(name, "timebar")) return scene && scene->timeBar;
  return false;
}

// Works strictly from left to right, keeping a running total for both width and height; the caller
// picks the one it wants. "100+50%50-5" goes 100, 150, 75, 70. A term may carry a condition:
// "toolbar?panel" counts while a panel is docked, "toolbar~panel" while none is.
LayoutSize EvalLayoutSize(QilI* scene, const char* expression, const RECT& r) {
  struct {
    long long width = 0, height = 0;
  } total;
  char op = '+';
  std::string operand, condition;
  int mode = 0;  // 0 none, 1 '?', -1 '~'
  auto finishTerm = [&](LayoutSize term) {
    if (!condition.empty() && LayoutSizeCondition(scene, condition.c_str()) != (mode > 0)) term = {};
    const int sign = op == '-' ? -1 : 1;
    total.width = ClampPixels(total.width + sign * term.width);
    total.height = ClampPixels(total.height + sign * term.height);
    operand.clear();
    condition.clear();
    mode = 0;
  };
  const char* p = expression ? expression : "";
  for (;; ++p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '?' || c == '~') {
      mode = c == '?' ? 1 : -1;
      continue;
    }
    if (c == '+' || c == '-' || c == '%' || c == 0) {
      finishTerm(TermSize(scene, operand, r));
      if (c == '%') {
        // A percentage scales everything so far: a+b%50 is half of a+b.
        long long percent = 0;
        // Reads ahead and stops on the last digit, since the loop's own ++p moves past it. Both
        // factors are at most 2^20 in size, so the product below fits a long long.
        while (std::isdigit(static_cast<unsigned char>(p[1])))
          percent = std::min<long long>(percent * 10 + (*++p - '0'), kMaxLayoutPixels);
        total.width = percent * total.width / 100;
        total.height = percent * total.height / 100;
      }
      if (c == 0) break;
      op = c == '%' ? '+' : c;
      continue;
    }
    (mode ? condition : operand) += c;
  }
  return {ClampPixels(total.width), ClampPixels(total.height)};
}

// `size` goes to the piece on the named side: `first` for left and top, `second` for right and
// bottom. With r from 0 to 1000, size 200 and gutter 4, "left" gives 0 to 200 and 204 to 1000,
// "right" 0 to 796 and 800 to 1000. When size and gutter use up r, the other piece shrinks to
// nothing instead of turning inside out. An unknown side leaves both pieces equal to r.
void SplitLayoutRect(const RECT& r, const char* side, int size, int gutter, RECT* first, RECT* second) {
  *first = r;
  *second = r;
  if (Is(side, "left")) {
    first->right = r.left + size;
    second->left = std::min(r.left + size + gutter, r.right);
  } else if (Is(side, "right")) {
    second->left = r.right - size;
    first->right = std::max(r.left, r.right - size - gutter);
  } else if (Is(side, "top")) {
    first->bottom = r.top + size;
    second->top = std::min(r.top + size + gutter, r.bottom);
  } else if (Is(side, "bottom")) {
    second->top = r.bottom - size;
    first->bottom = std::max(r.top, r.bottom - size - gutter);
  }
}

// The gutter is taken off before the percentage: 25 percent of a span from 0 to 1004 with gutter 4
// is 250.
int LayoutFracSize(const RECT& r, const char* side, int gutter, double percent) {
  const bool across = Is(side, "left") || Is(side, "right");
  const int from = across ? r.left : r.top, to = across ? r.right : r.bottom;
  return ClampPixels((static_cast<double>(to) - from - gutter) * percent * 0.01);
}

namespace {

bool Attr(const XmlNode* e, const char* name, Str* value) { return e->GetAttribute(Str(name), *value) != 0; }

int AttrInt(const XmlNode* e, const char* name, int fallback) {
  Str v;
  return Attr(e, name, &v) ? PixelsOf(v.Text()) : fallback;
}

// "yes" holds when `state`, "no" when not, anything else always.
bool YesNo(const Str& value, bool state) {
  if (value == "yes") return state;
  if (value == "no") return !state;
  return true;
}

// Whether the current room is named by one of the element's room attributes.
bool InNamedRoom(QilI* scene, const XmlNode* e) {
  Str room;
  if (gHooks.currentRoomName) gHooks.currentRoomName(scene, &room);
  for (int i = 0; i < e->AttributeCount(); ++i) {
    if (*e->attrNames[i] == "room" && *e->attrValues[i] == room.Text()) return true;
  }
  return false;
}

void HideNamed(QilI* scene, const char* name) {
  if (HWND w = LayoutWindowByName(scene, name)) ShowWindow(w, SW_HIDE);
}

// Margins, then every hide attribute in attribute order.
void ApplyCommonAttributes(QilI* scene, const XmlNode* e, RECT* r) {
  const int m = AttrInt(e, "margin", 0);
  r->left += m;
  r->top += m;
  r->right -= m;
  r->bottom -= m;
  r->top += AttrInt(e, "top_margin", 0);
  r->bottom -= AttrInt(e, "bottom_margin", 0);
  r->left += AttrInt(e, "left_margin", 0);
  r->right -= AttrInt(e, "right_margin", 0);
  for (int i = 0; i < e->AttributeCount(); ++i) {
    if (*e->attrNames[i] == "hide") HideNamed(scene, e->attrValues[i]->Text());
  }
}

// A natural size of 200 centred in 0 to 1000 gives 400 to 600; one of 1200 is held to 0 to 1000.
// Another word, such as "fill", leaves the span whole.
void AlignSpan(const Str& how, const char* low, const char* high, int natural, LONG* a, LONG* b) {
  if (how == "center") {
    *a = std::max<LONG>(*a, *a + (*b - *a - natural) / 2);
    *b = std::min<LONG>(*a + natural, *b);
  } else if (how == low) {
    *b = std::min<LONG>(*a + natural, *b);
  } else if (how == high) {
    *a = std::max<LONG>(*a, *b - natural);
  }
}

bool IsDialogClass(HWND w) {
  char name[16] = {};
  GetClassName(w, name, sizeof name);
  return std::strcmp(name, "DIALOG") == 0 || std::strcmp(name, "#32770") == 0;
}

void PlaceWindow(QilI* scene, const XmlNode* e, RECT r, RECT* out) {
  Str name;
  if (!Attr(e, "name", &name)) return;
  HWND w = LayoutWindowByName(scene, name.Text());
  const LayoutSize natural = LayoutNaturalSize(scene, name.Text());
  Str align("fill"), valign("fill");
  Attr(e, "align", &align);
  Attr(e, "valign", &valign);
  AlignSpan(align, "left", "right", natural.width, &r.left, &r.right);
  AlignSpan(valign, "top", "bottom", natural.height, &r.top, &r.bottom);
  if (out) {
    if (w && w == scene->contentWindow) *out = r;
    return;
  }
  if (!w) return;
  // Tool bars and the play bar are dialogs: they keep their own size.
  if (IsDialogClass(w)) MoveWindow(w, r.left, r.top, natural.width, natural.height, TRUE);
  else MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOW);
}

// Tagged elements may name one another in a ring: deeper than this a
// layout is taken as broken.
constexpr int kMaxLayoutDepth = 64;
// Tagged elements may also name one element twice at every level, so a
// small file reaches 2^depth paths: a pass stops once it has visited this
// many elements (the tagged searches' elements included). The factory
// layout visits a few hundred.
constexpr int kMaxLayoutVisits = 20000;

// One layout pass: the document its tagged elements are looked up in and
// what is left of its work.
struct LayoutWalk {
  const XmlNode* doc = nullptr;
  int left = kMaxLayoutVisits;
  bool over = false;  // an element was refused for want of work left
  // The visit that finds nothing left sets `over` and is refused, and so is each later one. Using
  // up exactly the last unit is still allowed.
  bool Spend() {
    if (left == 0) over = true;
    else --left;
    return !over;
  }
  bool Spent() const { return over; }
};

bool LayoutAt(QilI* scene, const XmlNode* e, RECT r, RECT* out, int depth, LayoutWalk* walk);

// Searches depth first and returns the first match in document order. Each element looked at costs
// one visit. Null means no match or no work left; callers tell the two apart with Spent().
const XmlNode* FindTagIn(const XmlNode* e, const Str& name, LayoutWalk* walk) {
  if (!walk->Spend()) return nullptr;
  Str tag;
  if (e->GetAttribute(Str("tag"), tag) && tag == name.Text()) return e;
  for (int i = 0; i < e->ChildCount(); ++i)
    if (const XmlNode* found = FindTagIn(e->Child(i), name, walk)) return found;
  return nullptr;
}

const XmlNode* FindTagged(const XmlNode* e, LayoutWalk* walk) {
  Str name;
  if (!Attr(e, "name", &name) || !walk->doc) return nullptr;
  return FindTagIn(walk->doc, name, walk);
}

bool LayoutSplit(QilI* scene, const XmlNode* e, const RECT& r, RECT* out, int depth, LayoutWalk* walk) {
  if (e->ChildCount() != 2) return false;
  Str v;
  // Later steps win: heightof replaces widthof, which replaces pixels; adder is added to that, and
  // a frac other than 0 replaces the sum.
  int size = AttrInt(e, "pixels", 0);
  if (Attr(e, "widthof", &v)) size = EvalLayoutSize(scene, v.Text(), r).width;
  if (Attr(e, "heightof", &v)) size = EvalLayoutSize(scene, v.Text(), r).height;
  if (Attr(e, "adder", &v)) size = ClampPixels(static_cast<long long>(size) + PixelsOf(v.Text()));
  const int gutter = AttrInt(e, "gutter", 0);
  Str side("left");
  Attr(e, "side", &side);
  bool swapped = false;
  if (Attr(e, "rightpanel", &v) && v == "yes" && PrefInt(kPrefRightPanel) != 0) {
    // SplitLayoutRect gives the sized piece to `second` on the right, so the children swap as well
    // and child 0 keeps the sized piece.
    side = "right";
    swapped = true;
  }
  if (Attr(e, "swap", &v) && v == "yes") swapped = true;
  if (Attr(e, "frac", &v)) {
    const double percent = CAtof(v.Text());
    if (percent != 0) size = LayoutFracSize(r, side.Text(), gutter, percent);
  }
  RECT first, second;
  SplitLayoutRect(r, side.Text(), size, gutter, &first, &second);
  const XmlNode* a = e->Child(swapped ? 1 : 0);
  const XmlNode* b = e->Child(swapped ? 0 : 1);
  const bool okA = LayoutAt(scene, a, first, out, depth + 1, walk);
  const bool okB = LayoutAt(scene, b, second, out, depth + 1, walk);
  return okA && okB;
}

// Each element takes its rectangle by value, so margins reach its own subtree and not its
// siblings. Returns false for a split or ifelse without exactly two children, for too great a
// depth and for work used up; an unknown tag is accepted and places nothing.
bool LayoutAt(QilI* scene, const XmlNode* e, RECT r, RECT* out, int depth, LayoutWalk* walk) {
  if (!e || e->tag == "empty") return true;
  if (depth > kMaxLayoutDepth || !walk->Spend()) return false;
  ApplyCommonAttributes(scene, e, &r);
  if (e->tag == "window") {
    PlaceWindow(scene, e, r, out);
    return true;
  }
  if (e->tag == "split") return LayoutSplit(scene, e, r, out, depth, walk);
  if (e->tag == "ifelse") {
    if (e->ChildCount() != 2) return false;
    return LayoutAt(scene, e->Child(LayoutConditionsMet(scene, e, r) ? 0 : 1), r, out, depth + 1, walk);
  }
  if (e->tag == "tagged") {
    const XmlNode* target = FindTagged(e, walk);
    // A name with no match leaves the area unfilled and is no error, but a search cut short is.
    if (walk->Spent()) return false;
    return target ? LayoutAt(scene, target, r, out, depth + 1, walk) : true;
  }
  return true;
}

// Walks like LayoutAt but moves nothing and follows both branches of an ifelse, since either may
// be chosen. It therefore spends at least as much as LayoutAt on the same element: what passes
// here does not run out of depth or visits there. Keep the two in step when adding a tag.
bool WholeAt(const XmlNode* e, int depth, LayoutWalk* walk) {
  if (!e) return true;
  if (depth > kMaxLayoutDepth || !walk->Spend()) return false;
  if (e->tag == "split" || e->tag == "ifelse") {
    return e->ChildCount() == 2 && WholeAt(e->Child(0), depth + 1, walk) && WholeAt(e->Child(1), depth + 1, walk);
  }
  if (e->tag == "tagged") {
    const XmlNode* target = FindTagged(e, walk);
    return !walk->Spent() && WholeAt(target, depth + 1, walk);
  }
  return true;
}

}  // namespace

// Every condition present must hold; an element with none of them passes. `scene` must not be
// null.
bool LayoutConditionsMet(QilI* scene, const XmlNode* e, const RECT& r) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  Str v;
  if (Attr(e, "minwidth", &v) && width < PixelsOf(v.Text())) return false;
  if (Attr(e, "minheight", &v) && height < PixelsOf(v.Text())) return false;
  if (Attr(e, "panel", &v) && !YesNo(v, PanelDocked(scene))) return false;
  if (Attr(e, "playbar", &v) && !YesNo(v, scene->playBar != nullptr)) return false;
  if (Attr(e, "unredo", &v) && !YesNo(v, PrefInt(kPrefUndoBar) != 0)) return false;
  if (Attr(e, "timebar", &v) && !YesNo(v, scene->timeBar != nullptr)) return false;
  if (e->FindAttribute(Str("room")) >= 0 && !InNamedRoom(scene, e)) return false;
  if (Attr(e, "pref", &v)) {
    if (v == "rightpanel" && PrefInt(kPrefRightPanel) == 0) return false;
    if (v == "toptime" && PrefInt(kPrefTopTime) == 0) return false;
  }
  const int by = AttrInt(e, "by", 0);
  // Equality is enough: with a "by" of 100 and an expression 300 wide, a width of 400 passes and
  // 399 fails.
  if (Attr(e, "widerthan", &v) && width < by + EvalLayoutSize(scene, v.Text(), r).width) return false;
  if (Attr(e, "higherthan", &v) && height < by + EvalLayoutSize(scene, v.Text(), r).height) return false;
  return true;
}

bool LayoutElement(QilI* scene, const XmlNode* e, RECT r, RECT* out) {
  LayoutWalk walk{scene->windowLayout};
  return LayoutAt(scene, e, r, out, 0, &walk);
}

bool LayoutIsWhole(QilI* scene, const XmlNode* e) {
  LayoutWalk walk{scene->windowLayout};
  return WholeAt(e, 0, &walk);
}

namespace {

constexpr const char* kLayoutFile = "winlayout14.xml";
constexpr const char* kAppCaption = "Quillmere";

// Modification time in 100-nanosecond units since 1601-01-01.
uint64_t FileStamp(const struct stat& st) {
  // The large constant is the time from 1601 to 1970, the start of Unix time, in the same units.
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u +
         116444736000000000ull;
}

// kRefused: the user's file that was refused last, unchanged since.
enum class LayoutRead { kMissing, kCurrent, kRead, kBroken, kRefused };

// The root element: a file that starts with an XML declaration reads as a
// node "xml" around it.
const XmlNode* LayoutRoot(const XmlNode* doc) {
  if (doc && doc->tag == "xml" && doc->ChildCount() == 1) return doc->Child(0);
  return doc;
}


// Whether some Layout of the document takes a pass more work than any
// layout should: such a file is refused as if it did not parse.
bool LayoutTooCostly(const XmlNode* doc) {
  const XmlNode* root = LayoutRoot(doc);
  for (int i = 0; root && i < root->ChildCount(); ++i) {
    const XmlNode* l = root->Child(i);
    if (l->tag != "Layout") continue;
    for (int c = 0; c < l->ChildCount(); ++c) {
      LayoutWalk walk{doc};
      // The result is ignored: a malformed Layout is not refused here, as LayoutMainWindow reports
      // it if it is chosen. What counts is whether the walk ran out of visits.
      WholeAt(l->Child(c), 0, &walk);
      if (walk.Spent()) return true;
    }
  }
  return false;
}

LayoutRead ReadLayoutFrom(QilI* scene, const char* folder, bool user) {
  if (!folder) return LayoutRead::kMissing;
  const std::string path = std::string(folder) + "/" + kLayoutFile;
  FILE* f = OpenRegularFile(path.c_str());
  if (!f) return LayoutRead::kMissing;
  struct stat st;
  // fstat asks the open file, so the stamp belongs to the file read below even if the path is
  // replaced meanwhile.
  if (fstat(fileno(f), &st) != 0) {
    std::fclose(f);
    return LayoutRead::kMissing;
  }
  const uint64_t stamp = FileStamp(st);
  if (stamp == scene->windowLayoutStamp) {
    std::fclose(f);
    return LayoutRead::kCurrent;
  }
  // After a refused user file the system file's stamp replaces it in windowLayoutStamp, so the
  // test above no longer knows the user's. This one keeps the file from being parsed, and its
  // message shown, at every layout pass.
  if (user && stamp == scene->windowLayoutRefused) {
    std::fclose(f);
    return LayoutRead::kRefused;
  }
  // Set before parsing, so that a broken file also counts as seen and is not parsed again until it
  // changes.
  scene->windowLayoutStamp = stamp;
  XmlNode* doc = new XmlNode;
  const int ok = doc->ReadStream(f);
  std::fclose(f);
  if (!ok || LayoutTooCostly(doc)) {
    doc->Release();
    if (user) scene->windowLayoutRefused = stamp;
    return LayoutRead::kBroken;
  }
  // The old document goes once the new one has been accepted; element pointers into it must not be
  // used after this.
  if (scene->windowLayout) scene->windowLayout->Release();
  scene->windowLayout = doc;
  return LayoutRead::kRead;
}

}  // namespace

// The user's file comes first; the system's is tried when that is missing, broken or refused.
// kCurrent ends the search without parsing.
void ReadWindowLayout(QilI* scene) {
  LayoutRead user = ReadLayoutFrom(scene, UserFolder, true);
  if (user == LayoutRead::kCurrent || user == LayoutRead::kRead) return;
  if (user == LayoutRead::kBroken)
    MessageBox(scene->mainWindow, "User's winlayout did not read ok, falling back to system's.", kAppCaption, 48);
  LayoutRead support = ReadLayoutFrom(scene, SupportFolder, false);
  if (support == LayoutRead::kCurrent || support == LayoutRead::kRead) return;
  if (scene->windowLayout)
    MessageBox(scene->mainWindow, "Could not read winlayout, keeping the existing one.", kAppCaption, 48);
}

namespace {

// The first Layout element whose conditions hold for r, or null.
const XmlNode* ChooseLayout(QilI* scene, const RECT& r) {
  const XmlNode* doc = LayoutRoot(scene->windowLayout);
  for (int i = 0; doc && i < doc->ChildCount(); ++i) {
    const XmlNode* l = doc->Child(i);
    if (l->tag == "Layout" && LayoutConditionsMet(scene, l, r)) return l;
  }
  return nullptr;
}

// Logged once per document; LayoutMainWindow clears the flag when a new one is read, as layout
// passes would otherwise repeat the line each time.
void SayLayoutFault(QilI* scene, const char* why) {
  if (scene->windowLayoutFaultSaid) return;
  scene->windowLayoutFaultSaid = 1;
  Str text;
  text.Printf("The window layout cannot be applied (%s); the windows stay where they are.", why);
  ErrorLog::Log(TheErrorLog, text.Text());
}

}  // namespace

// With `query` the caller's rectangle stands in for the main window's client area, and the content
// window's rectangle is written back to it; it stays unchanged when the layout does not place that
// window.
void LayoutMainWindow(QilI* scene, RECT* query) {
  if (!scene) return;
  const XmlNode* before = scene->windowLayout;
  ReadWindowLayout(scene);
  // `before` is compared as an address and not followed, since the read may have released it.
  if (scene->windowLayout != before) scene->windowLayoutFaultSaid = 0;
  if (PrefInt(kPrefUndoBar) == 0 && scene->unredoBar && IsWindowVisible(scene->unredoBar))
    ShowWindow(scene->unredoBar, SW_HIDE);
  RECT r{};
  if (query) r = *query;
  else if (scene->mainWindow && IsWindow(scene->mainWindow)) GetClientRect(scene->mainWindow, &r);
  else return;
  if (!scene->windowLayout) return SayLayoutFault(scene, "no layout file could be read");
  const XmlNode* layout = ChooseLayout(scene, r);
  if (!layout) return SayLayoutFault(scene, "no Layout element holds");
  if (layout->ChildCount() == 0) return SayLayoutFault(scene, "an empty Layout element");
  if (!LayoutIsWhole(scene, layout->Child(0))) return SayLayoutFault(scene, "a malformed element");
  LayoutElement(scene, layout->Child(0), r, query);
  // The first child is the layout itself; of the rest, hide elements are obeyed and others
  // skipped. Hiding comes last and so wins over a window shown above.
  for (int i = 1; i < layout->ChildCount(); ++i) {
    Str name;
    const XmlNode* h = layout->Child(i);
    if (h->tag == "hide" && Attr(h, "name", &name)) HideNamed(scene, name.Text());
  }
  if (!query) RedrawWindow(scene->mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
