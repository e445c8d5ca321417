#include "assistant/procs/listings.h"

#include <cstring>
#include <string>
#include <vector>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

// The connection check and the lock; false without a link.
bool LinkLocked(RCLWorld* w) {
  if (!w->face->IsOpen()) return false;
  w->face->Lock();
  return true;
}

std::vector<int> AllRows(int n) {
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) rows.push_back(i);
  return rows;
}

RCLXTree* EveryRow(RCLWorld* w, const char* table, const char* type) {
  if (!LinkLocked(w)) return new RCLXTree(kNoQuillmere);
  return RowList(w->face, AllRows(TableCount(w->face, table)), type);
}

RCLXTree* RowsPassing(RCLWorld* w, const char* table, const char* attribute, const char* tag, bool want,
                      const char* type) {
  if (!LinkLocked(w)) return new RCLXTree(kNoQuillmere);
  const int n = TableCount(w->face, table);
  return RowList(w->face, RowsWhere(w->face, attribute, tag, n, want), type);
}

void AskNth(QilFace* face, int i, int word) {
  face->EmitI(i);
  face->SendIdent(word ? "NTHSELTRK1" : "NTHTRACKER1");
}

// The active object's trackers, or its selected ones.
std::vector<int> ActiveTrackers(QilFace* face, bool selected) {
  face->SendIdent(selected ? "NUMSELTRK" : "NUMTRACKER");
  return AskedInts(face, face->NextI(), AskNth, selected);
}

RCLXTree* TheOneSelected(RCLWorld* w, const char* count, const char* nth, const char* type, const char* error) {
  if (!LinkLocked(w)) return new RCLXTree(kNoQuillmere);
  QilFace* face = w->face;
  face->SendIdent(count);
  if (face->NextI() != 1) return new RCLXTree(error);
  face->EmitI(0);
  face->SendIdent(nth);
  return AtomNode(face->IndexToAtom(face->NextI(), type));
}

// Whether the element is the scene's only camera: the main program would
// refuse it with a box that waits for a person while the assistant holds
// the lock.
bool IsTheLastCamera(QilFace* face, RCLAtom* element) {
  if (std::strcmp(element->Kind()->Text(), "@camera") != 0) return false;
  face->Lock();
  const std::vector<int> cameras = RowsWhere(face, "isCamera", "OBJ", TableCount(face, "OBJECT"), true);
  return cameras.size() == 1 && cameras[0] == face->GetIndex(element, "OBJ");
}

// An element without a tag, the null value, the scene or the global
// object would leave DELETETMS2 to act on whatever lies on the listener's
// stack: refused before anything goes. A camera or object's deletion
// answers an integer, read at once whichever member was called, so the
// session's next reading stays in step.
RCLXTree* Delete(const RCLXTree* call, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  RCLAtom* element = ArgAtom(call, 1);
  const char* found = element && element != Stock(kStockNothing) ? face->TmsObjString(element->Kind()) : nullptr;
  const std::string tag = found ? found : "";
  if (tag.empty() || tag == "SCENE" || tag == "GLOBAL") return new RCLXTree("can't delete that");
  if (IsTheLastCamera(face, element)) return new RCLXTree("The last camera can not be deleted");
  // The undo step names the element as the user knows it ("tracker
  // Tracker4"), not by the unique id its atom holds.
  std::string shown;
  if (!face->GetQuillName(element, shown) || shown.empty()) {
    shown = element->Text();
  } else {
    const char* kind = element->Kind() ? element->Kind()->Text() : "";
    shown = std::string(kind[0] == '@' ? kind + 1 : kind) + " " + shown;
  }
  face->BeginReload();
  face->PushTmsObject(element);
  face->SendIdent("DELETETMS2");
  if (tag == "OBJ") face->Sync();
  face->AddUndo("Deleted ", shown.c_str());
  return nullptr;
}

}  // namespace

RCLXTree* OBallobj(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return EveryRow(w, "OBJECT", "object"); }
RCLXTree* TKtrkscn(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return EveryRow(w, "TRACKER", "tracker"); }
RCLXTree* PHallphs(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return EveryRow(w, "PHASE", "phase"); }
RCLXTree* LTallite(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return EveryRow(w, "LITE", "light"); }
RCLXTree* NTallnote(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return EveryRow(w, "NOTE", "note"); }
RCLXTree* PSallpreps(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) { return EveryRow(w, "PREPSET", "prepset"); }

RCLXTree* OBallcam(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return RowsPassing(w, "OBJECT", "isCamera", "OBJ", true, "camera");
}
RCLXTree* OBallmob(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return RowsPassing(w, "OBJECT", "isCamera", "OBJ", false, "object");
}
RCLXTree* MEallsel(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return RowsPassing(w, "MESH", "isSelected", "MESH", true, "mesh");
}
RCLXTree* PHallsel(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return RowsPassing(w, "PHASE", "isSelected", "PHASE", true, "phase");
}

RCLXTree* TKalltrk(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!LinkLocked(w)) return new RCLXTree(kNoQuillmere);
  return RowList(w->face, ActiveTrackers(w->face, false), "tracker");
}

RCLXTree* TKallsel(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!LinkLocked(w)) return new RCLXTree(kNoQuillmere);
  return RowList(w->face, ActiveTrackers(w->face, true), "tracker");
}

// The wanted kind is the singular of the plural's type; a type word nobody
// made has no singular, and is only looked up so no atom stays behind.
RCLXTree* MEallmsh(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!LinkLocked(w)) return new RCLXTree(kNoQuillmere);
  QilFace* face = w->face;
  const std::vector<int> rows = AllRows(TableCount(face, "MESH"));
  const char* plural = ArgTextAt(call, 1);
  const bool all = std::strcmp(plural, "meshes") == 0;
  RCLAtom* pluralType = all ? nullptr : KnownNonTerm(w, plural);
  RCLAtom* wanted = pluralType ? w->MetaSingularOf(pluralType) : nullptr;
  if (!all && !wanted) return new RCLXTree("can't find singular form of this type");
  std::vector<RCLAtom*> atoms;
  if (!rows.empty()) face->IndexToAtoms(rows, "mesh", atoms);
  auto* list = new RCLXTree(kXList);
  for (RCLAtom* a : atoms) {
    if (all || KnownNonTerm(w, a->Kind()->Text() + 1) == wanted) list->Append(AtomNode(a));
    else DropUnheld(a);
  }
  return list;
}

RCLXTree* TKseltrk(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return TheOneSelected(w, "NUMSELTRK", "NTHSELTRK1", "tracker", "there must be exactly one selected tracker");
}

RCLXTree* MEselmsh(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  return TheOneSelected(w, "NUMSELMESH", "NTHSELMESH1", "mesh", "there must be exactly one selected mesh");
}

RCLXTree* PHselphs(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* selected = PHallsel(rule, call, stuff, w);
  RCLXTree* result;
  if (selected->Type() != kXList) result = new RCLXTree("couldn't get selected phases");
  else if (selected->Count() != 1) result = new RCLXTree("there must be exactly one selected phase");
  else result = RCLXTree::intClone(selected->Child(0));
  RCLXTree::Release(selected);
  return result;
}

#define QM_DELETE(proc) \
  RCLXTree* proc(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return Delete(call, w); }
QM_DELETE(OBdelete)
QM_DELETE(TKdelete)
QM_DELETE(MEdelete)
QM_DELETE(PHdelete)
QM_DELETE(LTdelete)
QM_DELETE(NTdelete)
QM_DELETE(PSdelete)
#undef QM_DELETE
