/*
 * Writes phases to an XML document and makes phases from one, for files as well as copy and paste.
 * Export gathers the rows, then writes one Phase element per row and a Connections element that
 * names phases by their position in the document. Import checks size, nesting and root tag before
 * it changes the scene, then makes a new phase per usable element and notes its id by position in
 * ImportState. Connections are wired through those ids, so they must follow the Phase elements
 * they name. Unusable values are skipped while the rest is taken, and a loop test at the end
 * decides the result.
 */
#include "phase/phasexml.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "script/text/xmlnode.h"
#include "core/cliptext.h"

namespace {

// ---- numbers as text ----

void AddLong(XmlNode* node, const char* name, int64_t v) {
  // The longest value, -9223372036854775808, takes 20 characters and a terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, v);
  node->AddAttribute(name, text);
}

bool Attr(const XmlNode* node, const char* name, Str* out) { return node->GetAttribute(Str(name), *out) != 0; }

// A decimal integer with an optional sign, the whole text, within [lo, hi].
bool ParseLong(const char* text, int64_t lo, int64_t hi, int64_t* out) {
  while (*text == ' ' || *text == '\t') ++text;
  const char* p = *text == '-' || *text == '+' ? text + 1 : text;
  // A digit must follow the optional sign. strtoll alone would return 0 for text without digits
  // and would also skip a leading newline.
  if (*p < '0' || *p > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " passes, "12x" fails on the leftover character, and a number beyond 64 bits fails through
  // ERANGE even when lo and hi span the whole type.
  if (errno == ERANGE || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The bounds are ints, so the cast below cannot lose anything. On failure *out keeps the value the
// caller put there.
bool IntAttr(const XmlNode* node, const char* name, int lo, int hi, int* out) {
  Str text;
  int64_t v = 0;
  if (!Attr(node, name, &text) || !ParseLong(text.Text(), lo, hi, &v)) return false;
  *out = static_cast<int>(v);
  return true;
}

bool DoubleAttr(const XmlNode* node, const char* name, double* out) {
  Str text;
  if (!Attr(node, name, &text)) return false;
  char* end = nullptr;
  const double v = CStrtod(text.Text(), &end);
  while (*end == ' ' || *end == '\t') ++end;
  // An end that has not moved means no number was read. The finite test refuses infinities and
  // NaN, including an overflow such as 1e999.
  if (end == text.Text() || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

void Skipped(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Skipped(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  CVFormat(text, sizeof text, format, args);
  va_end(args);
  DebugLog("Phase document: %s\n", text);
  if (TheErrorLog) {
    Str line;
    line.Printf("Phase document: %s", text);
    ErrorLog::Log(TheErrorLog, line.Text());
  }
}

// For example 1.23 / 0.05 is about 24.6, which rounds to 25 and gives 1.25.
double SnapToTwentieth(double v) { return std::nearbyint(v / 0.05) * 0.05; }

int SelectionCount(QilScene* scene) {
  return scene->GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? scene->GetCount(A_SCENE, ScnF::RootPhases) : 0;
}

// ---- writing ----

void AddParam(XmlNode* phaseNode, Phase* phase, QilScene* scene, int row, int i) {
  // Writes the stored type next to the value, because ReadParam takes a value only when the new
  // phase's cell has that same type. The child node is released once filled, and the tree stays
  // whole through its parent.
  XmlNode* para = phaseNode->AddChild("Para", "");
  const int field = PhzF::ParamBase + i;
  const int type = scene->GetSafeType(A_PHASE, row, field);
  para->AddAttributeInt("pno", i);
  para->AddAttributeInt("type", type);
  Str name;
  phase->GetParamName(i, &name, 0);
  para->AddAttribute("name", name.Text());
  switch (type) {
    case DT_LIS: {
      const int n = scene->GetCount(A_PHASE, row, field);
      for (int k = 0; k < n; ++k) {
        GenKey key{};
        // Frame, value and key type are written for each key. The two numbers between value and
        // frame are not, and ReadKeys sets them to 0.
        scene->Get(DT_GENKEY, &key, sizeof key, A_PHASE, row, field, k);
        XmlNode* keyNode = para->AddChild("Key", "");
        keyNode->AddAttributeInt("kno", k);
        keyNode->AddAttributeInt("frame", key.frame);
        keyNode->AddAttributeDouble("value", key.x);
        keyNode->AddAttributeInt("keyt", key.keyType);
        keyNode->Release();
      }
      break;
    }
    case DT_INT: para->AddAttributeInt("ival", phase->GetParamInt(i)); break;
    case DT_DBL: para->AddAttributeDouble("dval", phase->GetParamDouble(i)); break;
    case DT_STR: {
      Str text;
      phase->GetParamString(i, &text);
      para->AddAttribute("sval", text.Text());
      break;
    }
    case DT_LONG: {
      int64_t id = 0;
      scene->Get(DT_LONG, &id, sizeof id, A_PHASE, row, field);
      AddLong(para, "idval", id);
      break;
    }
    // Any other type leaves an element with number, type and name but no value.
    default: break;
  }
  para->Release();
}

void AddTrackerList(XmlNode* phaseNode, Phase* phase, QilScene* scene) {
  const int n = phase->TrackerListCount();
  if (n <= 0) return;
  XmlNode* list = phaseNode->AddChild("TrkSelection", "");
  for (int i = 0; i < n; ++i) {
    const int trk = phase->GetTrackerListItem(i);
    if (trk < 0) continue;  // a tracker deleted since; its id means nothing elsewhere
    XmlNode* sel = list->AddChild("Selected", "");
    Str name;
    scene->GetString(&name, A_TRACKER, trk, TrkF::Name);
    // The name is there for a human reader; import finds the tracker by idval alone.
    sel->AddAttribute("name", name.Text());
    int64_t id = 0;
    scene->Get(DT_LONG, &id, sizeof id, A_TRACKER, trk, UidF::Tracker);
    AddLong(sel, "idval", id);
    sel->Release();
  }
  list->Release();
}

void AddPhase(XmlNode* root, QilScene* scene, int row, int position, const Point& centre, int rootRow) {
  // May be null. The element then still carries what the scene row holds, but no parameters or
  // trackers.
  std::unique_ptr<Phase> phase(GetPhaseObject(scene, row));
  XmlNode* node = root->AddChild("Phase", "");
  const int kind = scene->GetInt(A_PHASE, row, PhzF::Kind);
  node->AddAttributeInt("phno", position);
  node->AddAttributeInt("kind", kind);
  Str text;
  GetKindTitle(kind, &text);
  node->AddAttribute("kname", text.Text());
  scene->GetString(&text, A_PHASE, row, PhzF::Name);
  node->AddAttribute("name", text.Text());
  scene->GetString(&text, A_PHASE, row, PhzF::Note);
  node->AddAttribute("note", text.Text());
  node->AddAttributeInt("isRoot", row == rootRow ? 1 : 0);
  const Point pos = GetPhasePosition(scene, row), size = GetPhaseSize(scene, row);
  // Positions are relative to the centre of the exported group, and import adds its own offset. A
  // phase at 3.0 with centre 2.5 is written as 0.5 and lands at 10.5 when the offset is 10.
  node->AddAttributeDouble("px", pos.x - centre.x);
  node->AddAttributeDouble("py", pos.y - centre.y);
  node->AddAttributeDouble("sx", size.x);
  node->AddAttributeDouble("sy", size.y);
  node->AddAttributeInt("color", scene->GetInt(A_PHASE, row, PhzF::Color));
  if (phase) {
    const int params = phase->ParamCount();
    for (int i = 0; i < params; ++i) AddParam(node, phase.get(), scene, row, i);
    AddTrackerList(node, phase.get(), scene);
  }
  node->Release();
}

void AddConnections(XmlNode* root, QilScene* scene, const std::vector<int>& rows) {
  XmlNode* conns = root->AddChild("Connections", "");
  std::vector<int64_t> ids;
  // Index m in ids is the position AddPhase wrote as phno, so both must walk rows in the same
  // order.
  for (int row : rows) ids.push_back(GetPhaseUniqueID(scene, row));
  for (size_t j = 0; j < rows.size(); ++j) {
    const int n = scene->GetSafeCount(A_PHASE, rows[j], PhzF::Inputs);
    for (int k = 0; k < n; ++k) {
      int64_t id = 0;
      scene->Get(DT_LONG, &id, sizeof id, A_PHASE, rows[j], PhzF::Inputs, k);
      // Stays -1 for an unconnected input and for one fed by a phase outside the export. With rows
      // 4 and 7, an input of row 7 fed by row 4 is written as iphase 1, source 0.
      int source = -1;
      for (size_t m = 0; id != 0 && m < ids.size(); ++m)
        if (ids[m] == id) {
          source = static_cast<int>(m);
          break;
        }
      XmlNode* c = conns->AddChild("Connect", "");
      c->AddAttributeInt("iphase", static_cast<int>(j));
      c->AddAttributeInt("input", k);
      c->AddAttributeInt("source", source);
      c->Release();
    }
  }
  conns->Release();
}

// ---- reading ----

std::string Folded(const char* text) {
  std::string s(text);
  // The cast to unsigned char keeps bytes above 127 from reaching AsciiLower as negative numbers.
  for (char& c : s) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return s;
}

// Carries what one import learns from element to element. ids and inputMax grow together, one
// entry per Phase element that has a kind attribute, even if no phase could be made, so an index
// always means the document's position.
struct ImportState {
  QilScene* scene;
  Point offset;
  std::unordered_set<std::string> names;  // every phase's name, letter case folded
  std::vector<int64_t> ids;   // per Phase position: the new phase's id, 0 none
  std::vector<int> inputMax;  // per position: inputs accepted below this
};

void NoteName(ImportState* st, int row) {
  Str name;
  st->scene->GetString(&name, A_PHASE, row, PhzF::Name);
  st->names.insert(Folded(name.Text()));
}

// Keys of an animated parameter: numbered 0..n-1, frames ascending. The
// document's keys replace the list, so its order holds.
void ReadKeys(QilScene* scene, int row, int field, const XmlNode* para, const char* phaseName, int pno) {
  // Keys are gathered and checked here before the scene is touched, so a refused list leaves the
  // parameter's default keys as they were.
  std::vector<GenKey> keys;
  for (int c = 0; c < para->ChildCount(); ++c) {
    const XmlNode* k = para->Child(c);
    if (k->tag != "Key") continue;
    int kno = 0, frame = 0, keyt = 0;
    double value = 0;
    if (!IntAttr(k, "kno", 0, kPhaseDocMaxKeys - 1, &kno) || !IntAttr(k, "frame", -(1 << 30), 1 << 30, &frame) ||
        !DoubleAttr(k, "value", &value)) {
      Skipped("%s: parameter %d: a key without a valid number, frame or value is skipped", phaseName, pno);
      continue;
    }
    if (k->FindAttribute(Str("keyt")) >= 0 && !IntAttr(k, "keyt", INT32_MIN, INT32_MAX, &keyt)) keyt = 0;
    // The number must equal the count of keys taken so far. A key skipped above therefore leaves a
    // gap: if key 1 is unusable, key 2 arrives while one key is held and the whole list is
    // refused.
    if (kno != static_cast<int>(keys.size()) || (!keys.empty() && frame <= keys.back().frame)) {
      Skipped("%s: parameter %d: keys out of order; the parameter keeps its default", phaseName, pno);
      return;
    }
    keys.push_back(GenKey{value, 0, 0, frame, keyt});
  }
  if (keys.empty()) return;
  for (size_t i = 0; i < keys.size(); ++i)
    scene->Set(DT_GENKEY, &keys[i], sizeof keys[i], A_PHASE, row, field, static_cast<int>(i));
  // The new keys overwrite the default ones from index 0, and the surplus is cut afterwards: 2
  // keys over a default list of 3 delete one element at index 2.
  const int extra = scene->GetCount(A_PHASE, row, field) - static_cast<int>(keys.size());
  if (extra > 0) scene->Delete(extra, A_PHASE, row, field, static_cast<int>(keys.size()));
}

void ReadParam(QilScene* scene, Phase* phase, int row, const XmlNode* para, const char* phaseName) {
  int pno = 0, type = 0;
  if (!IntAttr(para, "type", 0, 255, &type)) return;
  // For a kind without parameters the upper bound is -1, so every number is refused.
  if (!IntAttr(para, "pno", 0, phase->ParamCount() - 1, &pno)) {
    Skipped("%s: a parameter number the kind does not have is skipped", phaseName);
    return;
  }
  const int field = PhzF::ParamBase + pno;
  // The cell of the freshly made phase decides the type, so the document cannot put a value of one
  // type into a parameter of another.
  const int stored = scene->GetSafeType(A_PHASE, row, field);
  if (stored != type) {
    Skipped("%s: parameter %d has type %d, not %d; it keeps its default", phaseName, pno, stored, type);
    return;
  }
  switch (type) {
    case DT_LIS: ReadKeys(scene, row, field, para, phaseName, pno); break;
    case DT_INT: {
      int v = 0;
      if (IntAttr(para, "ival", INT32_MIN, INT32_MAX, &v)) phase->SetParamInt(pno, v);
      break;
    }
    case DT_DBL: {
      double v = 0;
      if (DoubleAttr(para, "dval", &v)) phase->SetParamDouble(pno, v);
      break;
    }
    case DT_STR: {
      Str v;
      if (Attr(para, "sval", &v)) phase->SetParamString(pno, v.Text());
      break;
    }
    case DT_LONG: {
      Str text;
      int64_t id = 0;
      if (Attr(para, "idval", &text) && ParseLong(text.Text(), INT64_MIN, INT64_MAX, &id))
        scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, field);
      break;
    }
    default: break;
  }
}

void ReadTrackerList(QilScene* scene, Phase* phase, const XmlNode* list) {
  for (int c = 0; c < list->ChildCount(); ++c) {
    const XmlNode* sel = list->Child(c);
    Str text;
    int64_t id = 0;
    if (sel->tag != "Selected" || !Attr(sel, "idval", &text) || !ParseLong(text.Text(), INT64_MIN, INT64_MAX, &id))
      continue;
    // An id of 0 matches no tracker, and an id this scene does not have is passed over without a
    // message.
    const int trk = id == 0 ? -1 : FindRowByRuid(scene, id, A_TRACKER, UidF::Tracker);
    if (trk >= 0) phase->SetInTrackerList(&trk, true);
  }
}

void ReadPhase(ImportState* st, const XmlNode* node) {
  QilScene* scene = st->scene;
  int kind = 0;
  // An element without a kind attribute takes no position, while one with an unusable kind does,
  // further down.
  if (node->FindAttribute(Str("kind")) < 0) return;  // no position either
  if (st->ids.size() >= static_cast<size_t>(kPhaseDocMaxPhases)) {
    // Logged once: the push below makes the count exceed the limit, so later elements fail this
    // equality.
    if (st->ids.size() == static_cast<size_t>(kPhaseDocMaxPhases))
      Skipped("more than %d phases; the rest are skipped", kPhaseDocMaxPhases);
    st->ids.push_back(0);
    st->inputMax.push_back(0);
    return;
  }
  const int row = IntAttr(node, "kind", 1, 1 << 20, &kind) ? NewPhase(scene, kind) : -1;
  // The 0 keeps the place of a phase that was not made, so the positions after it still match the
  // document.
  st->ids.push_back(row < 0 ? 0 : GetPhaseUniqueID(scene, row));
  // Stays 0 until the phase object is at hand; without one, every connection into this phase is
  // refused.
  st->inputMax.push_back(0);
  if (row < 0) {
    Skipped("phase %d: kind not known here; skipped", static_cast<int>(st->ids.size()) - 1);
    return;
  }
  SetPhaseSelected(scene, row, true);
  Str text;
  // A name already in use, letter case ignored, is not taken over, and the phase keeps the one it
  // was made with.
  if (Attr(node, "name", &text) && !text.IsEmpty() && !st->names.count(Folded(text.Text())))
    SetPhaseName(scene, row, text.Text());
  // Read back from the scene, so the name noted is the one the phase really has, and a later
  // element cannot take it.
  NoteName(st, row);
  if (Attr(node, "note", &text)) scene->SetString(text.Text(), A_PHASE, row, PhzF::Note);
  int isRoot = 0;
  // An existing root is never displaced, and of several elements marked as root the first one made
  // wins.
  if (IntAttr(node, "isRoot", INT32_MIN, INT32_MAX, &isRoot) && isRoot != 0 && GetRootPhase(scene) < 0)
    SetRootPhase(scene, row);
  // Used as they stand when the position or size attributes are missing or unusable.
  Point pos = st->offset, size{2.0, 1.0};
  double v = 0;
  if (DoubleAttr(node, "px", &v)) pos.x += v;
  if (DoubleAttr(node, "py", &v)) pos.y += v;
  if (DoubleAttr(node, "sx", &v)) size.x = v;
  if (DoubleAttr(node, "sy", &v)) size.y = v;
  scene->Set(DT_POINT, &pos, sizeof pos, A_PHASE, row, PhzF::Position);
  scene->Set(DT_POINT, &size, sizeof size, A_PHASE, row, PhzF::Size);
  int color = 0;
  if (IntAttr(node, "color", INT32_MIN, INT32_MAX, &color)) scene->SetInt(color, A_PHASE, row, PhzF::Color);

  std::unique_ptr<Phase> phase(GetPhaseObject(scene, row));
  if (!phase) return;
  const int inputs = phase->InputCount();
  // The last entry is the one pushed for this phase above. The limit is the larger of the kind's
  // own input count and the fixed minimum.
  st->inputMax.back() = inputs > kPhaseDocMinInputs ? inputs : kPhaseDocMinInputs;
  Str name;
  scene->GetString(&name, A_PHASE, row, PhzF::Name);
  for (int c = 0; c < node->ChildCount(); ++c) {
    const XmlNode* child = node->Child(c);
    if (child->tag == "Para")
      ReadParam(scene, phase.get(), row, child, name.Text());
    else if (child->tag == "TrkSelection")
      ReadTrackerList(scene, phase.get(), child);
  }
}

void ReadConnections(ImportState* st, const XmlNode* node) {
  // Only phases read so far can be named. Before any has been read the upper bound is -1, so every
  // Connect element is dropped.
  const int taken = static_cast<int>(st->ids.size());
  for (int c = 0; c < node->ChildCount(); ++c) {
    const XmlNode* con = node->Child(c);
    if (con->tag != "Connect") continue;
    int iphase = 0, input = 0, source = 0;
    // The lower bound for source is wide open because any negative number means no source.
    if (!IntAttr(con, "iphase", 0, taken - 1, &iphase) || !IntAttr(con, "source", INT32_MIN, taken - 1, &source) ||
        !IntAttr(con, "input", 0, INT32_MAX, &input))
      continue;
    const int row = FindPhaseRow(st->scene, st->ids[iphase]);
    if (row < 0) continue;
    if (input >= st->inputMax[iphase]) {
      Skipped("phase %d: input %d is beyond what its kind takes; skipped", iphase, input);
      continue;
    }
    // A source whose phase was not made has id 0 in the list, the same value as no source at all.
    ConnectPhaseInput(st->scene, row, input, source < 0 ? 0 : st->ids[source]);
  }
}

// True when the new phases' inputs loop among themselves (the only loop an
// import can make: its inputs name new phases or nothing). Iterative, so a
// long chain cannot exhaust the stack.
bool NewPhasesLoop(QilScene* scene, const std::vector<int64_t>& ids) {
  std::vector<int> rows;
  for (int64_t id : ids)
    if (id) rows.push_back(FindPhaseRow(scene, id));
  const int n = scene->GetCount(A_PHASE);
  // Depth-first search with three states. If A takes input from B and B from A, both are on the
  // path when A is met again, which is the loop.
  std::vector<char> state(n, 0);  // 0 new, 1 on the path, 2 done
  struct Frame {
    int row, next;
  };
  std::vector<Frame> stack;
  for (int start : rows) {
    if (start < 0 || state[start]) continue;
    stack.push_back({start, 0});
    state[start] = 1;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next >= scene->GetSafeCount(A_PHASE, f.row, PhzF::Inputs)) {
        state[f.row] = 2;
        stack.pop_back();
        continue;
      }
      // The index is advanced before the push below, which may move the stack's storage and leave
      // f dangling; f is not used after it.
      const int in = GetInputRow(scene, f.row, f.next++);
      // A finished phase has been followed to its ends without a loop, so two phases fed by the
      // same source are walked once and not reported.
      if (in < 0 || state[in] == 2) continue;
      if (state[in] == 1) return true;
      state[in] = 1;
      stack.push_back({in, 0});
    }
  }
  return false;
}

const XmlNode* DocumentRoot(const XmlNode* doc) {
  // A document held in a single wrapping "xml" element is unwrapped. The result points into doc,
  // so it is valid only until doc is released.
  if (doc->tag == "xml" && doc->ChildCount() == 1) return doc->Child(0);
  return doc;
}

}  // namespace

// Returns the file's bytes with a terminating zero, or null on failure. The caller releases them
// with free, and a negative maxBytes means no limit.
char* ReadWholeFile(const char* path, long maxBytes) {
  FILE* file = OpenRegularFile(path);
  if (!file) return nullptr;
  char* data = nullptr;
  // Stays -1 when the seek fails, which the test below treats like a failed ftell: nothing is
  // read.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && (maxBytes < 0 || size <= maxBytes) && std::fseek(file, 0, SEEK_SET) == 0) {
    // The extra byte is for the terminator, so an empty file gives an empty string, not null.
    data = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (data && std::fread(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
      std::free(data);
      data = nullptr;
    }
    if (data) data[size] = 0;
  }
  std::fclose(file);
  return data;
}

// Measures how deep elements nest without building a tree. The scan stops as soon as the limit is
// passed, so the result is at most limit + 1, enough for the caller's comparison.
int XmlNestingDepth(const char* p, int limit) {
  int depth = 0, deepest = 0;
  while (*p && deepest <= limit) {
    if (*p != '<') {
      ++p;
      continue;
    }
    if (std::strncmp(p, "<!--", 4) == 0) {
      const char* end = std::strstr(p + 4, "-->");
      // A comment that is never closed ends the scan with the depth found so far.
      if (!end) break;
      p = end + 3;
      continue;
    }
    const char kind = p[1];
    // Through the tag's '>', quoted values skipped; remember the last mark.
    char last = 0, quote = 0;
    for (++p; *p; ++p) {
      // A '>' inside a quoted value does not end the tag, nor does a '/' there count as the
      // closing mark: in <a b="/"> the last mark is '='.
      if (quote) {
        if (*p == quote) quote = 0;
      } else if (*p == '"' || *p == '\'') {
        quote = *p;
      } else if (*p == '>') {
        break;
      } else if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
        last = *p;
      }
    }
    if (*p) ++p;
    // Declarations and processing instructions open no element, so they do not change the depth.
    if (kind == '!' || kind == '?') continue;
    if (kind == '/') {
      // A surplus closing tag cannot take the depth below 0, which would hide the nesting that
      // follows.
      if (depth > 0) --depth;
    } else if (last == '/') {
      // The empty element counts as one level for the maximum but leaves the depth alone:
      // <a><b/></a> gives 2.
      if (depth + 1 > deepest) deepest = depth + 1;  // empty: nests nothing
    } else if (++depth > deepest) {
      deepest = depth;
    }
  }
  return deepest;
}

void GetPhaseClipboardPath(Str* out) { out->Printf("%s/phaseclip.xml", UserFolder ? UserFolder : "."); }

bool ExportPhaseGraph(QilScene* scene, const char* path, bool all) {
  std::vector<int> rows;
  if (all) {
    for (int r = 0; r < scene->GetCount(A_PHASE); ++r) rows.push_back(r);
  } else {
    const int n = SelectionCount(scene);
    for (int i = 0; i < n; ++i) {
      const int row = GetSelectedPhase(scene, i);
      if (row >= 0) rows.push_back(row);  // an entry for a phase gone would map to id 0
    }
  }
  Point centre{0, 0};
  for (int row : rows) {
    const Point p = GetPhasePosition(scene, row);
    centre.x += p.x;
    centre.y += p.y;
  }
  // With no rows the centre stays 0, which avoids a division by zero, and the document is still
  // written.
  if (!rows.empty()) {
    centre.x = SnapToTwentieth(centre.x / rows.size());
    centre.y = SnapToTwentieth(centre.y / rows.size());
  }
  XmlNode* root = new XmlNode;
  root->tag.Set("PhaseClipboard");
  const int rootRow = GetRootPhase(scene);
  for (size_t j = 0; j < rows.size(); ++j) AddPhase(root, scene, rows[j], static_cast<int>(j), centre, rootRow);
  AddConnections(root, scene, rows);
  const bool written = root->WriteFile(path) != 0;
  root->Release();
  return written;
}

bool ImportPhaseGraph(QilScene* scene, const char* path, const Point* offset) {
  char* text = ReadWholeFile(path, kPhaseDocMaxBytes);
  if (!text) {
    Skipped("%s cannot be read, or is larger than %ld bytes", path, kPhaseDocMaxBytes);
    return false;
  }
  // Measured on the raw text, so a document nested too deeply never reaches the parser.
  if (XmlNestingDepth(text, kPhaseDocMaxDepth) > kPhaseDocMaxDepth) {
    std::free(text);
    Skipped("%s nests elements more than %d deep; nothing taken", path, kPhaseDocMaxDepth);
    return false;
  }
  XmlNode* doc = new XmlNode;
  FILE* stream = fmemopen(text, std::strlen(text), "r");
  const bool parsed = stream && doc->ReadStream(stream);
  if (stream) std::fclose(stream);
  // The stream reads straight from this buffer, so the buffer can be freed only after the stream
  // is closed.
  std::free(text);
  const XmlNode* root = DocumentRoot(doc);
  if (!parsed || root->tag != "PhaseClipboard") {
    doc->Release();
    Skipped("%s is not a phase document", path);
    return false;
  }
  ImportState st{scene, offset ? *offset : Point{0, 0}, {}, {}, {}};
  // The names already in the scene are noted before the first new phase, so an imported name
  // cannot repeat one of them.
  for (int r = 0; r < scene->GetCount(A_PHASE); ++r) NoteName(&st, r);
  // Cleared only after the checks on the document, so a refused one leaves the selection alone.
  // The phases made below are selected one by one.
  ClearPhaseSelection(scene);
  for (int c = 0; c < root->ChildCount(); ++c) {
    const XmlNode* child = root->Child(c);
    if (child->tag == "Phase")
      ReadPhase(&st, child);
    else if (child->tag == "Connections")
      ReadConnections(&st, child);
  }
  // root points into doc, so the release has to wait until the last child has been read.
  doc->Release();
  if (NewPhasesLoop(scene, st.ids)) {
    Skipped("the connections of %s form a loop; nothing taken", path);
    return false;
  }
  return true;
}

// Goes by way of the clipboard file: the selected phases are exported there, then the file's text
// is read back and put on the clipboard.
void CopyPhasesToClipboard(QilScene* scene) {
  Str path;
  GetPhaseClipboardPath(&path);
  ExportPhaseGraph(scene, path.Text(), false);
  if (char* text = ReadWholeFile(path.Text())) {
    CopyTextToClipboard(text);
    std::free(text);
  }
}

bool PastePhasesFromClipboard(QilScene* scene, const Point* offset) {
  char* text = GetClipboardText();
  if (!text) return false;
  Str path;
  GetPhaseClipboardPath(&path);
  // The text is written to a file first so that it passes through ImportPhaseGraph, where
  // clipboard text that is no phase document is refused.
  const bool written = SaveFileReplacing(path.Text(), text, std::strlen(text), nullptr) != 0;
  std::free(text);
  return written && ImportPhaseGraph(scene, path.Text(), offset);
}
