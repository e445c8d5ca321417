/*
 * Answers rule calls about trackers and meshes by sending short commands to the main program over
 * the world's QilFace and reading back what it replies. A query first checks that the link is
 * open, then takes the lock, sends its operands ahead of the command that uses them, and turns the
 * resulting rows or elements into a list. Failures come back as a tree holding a message, while
 * commands with nothing to answer return null. Replies are read in the order the questions were
 * sent, so sends and reads must stay matched.
 */
#include "assistant/procs/trackerprocs.h"

#include <string>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr char kNotAnObject[] = "not a valid object";

// One question for AskedInts, which is handed the object as its last argument. The object must go
// out before the index.
void AskNthOfObject(QilFace* face, int i, int object) {
  face->EmitI(object);
  face->EmitI(i);
  face->SendIdent("NTHTRACKER2");
}

// The unused third parameter keeps the same signature as AskNthOfObject, so either can be given to
// AskedInts.
void AskNthActive(QilFace* face, int i, int) {
  face->EmitI(i);
  face->SendIdent("NTHTRACKER1");
}

// The rows of the object's trackers; -1 in *object for no such object.
std::vector<int> TrackersOf(QilFace* face, RCLAtom* atom, int* object) {
  *object = atom ? face->GetIndex(atom, "OBJ") : -1;
  // Nothing has been sent for the count yet, so leaving here leaves no reply waiting to be read.
  if (*object < 0) return {};
  face->EmitI(*object);
  face->SendIdent("NUMTRACKER1");
  // The count is read while the arguments are evaluated, before AskedInts sends its first
  // question.
  return AskedInts(face, face->NextI(), AskNthOfObject, *object);
}

RCLXTree* ObjectTrackers(RCLXTree* call, RCLWorld* w, bool zeroWeighted) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  int object = -1;
  std::vector<int> rows = TrackersOf(face, ArgAtom(call, 3), &object);
  // The test is on the object and not on the rows: an object without trackers yields no rows but
  // is still valid, and goes on to RowList.
  if (object < 0) return new RCLXTree(kNotAnObject);
  if (zeroWeighted) rows = FilterRows(face, "isZWT", "TRK", rows, true);
  return RowList(face, rows, "tracker");
}

// -1 empties the main program's list to flash; each tracker's index is
// found by its id and added.
void FlashList(QilFace* face, const RCLXTree* trackers) {
  // The lock is taken here because TKflash1 and TKflash2 only check that the link is open.
  face->Lock();
  face->EmitI(-1);
  face->SendIdent("FLASHTRACKER1");
  for (int k = 0; trackers && k < ElementCount(trackers); ++k) {
    const RCLXTree* e = Element(trackers, k);
    // Skipped before anything is sent, so a missing element leaves no half-finished lookup behind.
    if (!e || !e->Atom()) continue;
    face->EmitI64(e->Atom()->integer);
    face->SendS("TRK");
    face->SendIdent("FINDTMSBYUID2");
    face->SendIdent("POP1");
    face->SendIdent("FLASHTRACKER1");
  }
  // Sent once after the loop, so the gathered trackers flash together. With a null or empty list
  // the earlier -1 has still emptied the old one.
  face->SendIdent("FLASHTRACKERS");
  face->SendIdent("REDRAW");
  face->Sync();
  face->EndStep();  // the main program's loop, served under the lock, flashes them
}

// The tag of an element whose type is a mesh or a tracker, or derives
// from one; null for any other.
const char* MemberTag(RCLWorld* w, RCLAtom* element) {
  // The kind's text is looked up without its first character, since KnownNonTerm is given bare
  // names such as "mesh".
  if (!element || !element->Kind()) return nullptr;
  RCLAtom* type = KnownNonTerm(w, element->Kind()->Text() + 1);
  if (!type) return nullptr;
  // Mesh is tested first, so a type that descended from both would get the mesh tag.
  if (w->IsTypeOrAncestor(type, KnownNonTerm(w, "mesh"))) return "MESH";
  if (w->IsTypeOrAncestor(type, KnownNonTerm(w, "tracker"))) return "TRK";
  return nullptr;
}

RCLXTree* NotBuilt() { return new RCLXTree("Sorry, not implemented"); }

}  // namespace

RCLXTree* TKtrkobj(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return ObjectTrackers(call, w, false); }

RCLXTree* TKzwtobj(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return ObjectTrackers(call, w, true); }

// Counts and asks without naming an object, unlike ObjectTrackers, then keeps the rows whose isZWT
// is true.
RCLXTree* TKallzwt(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  face->SendIdent("NUMTRACKER");
  const std::vector<int> rows = AskedInts(face, face->NextI(), AskNthActive, 0);
  return RowList(face, FilterRows(face, "isZWT", "TRK", rows, true), "tracker");
}

// Tests the rows of the whole TRACKER table, with no object involved.
RCLXTree* TKzwtscn(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  return RowList(face, RowsWhere(face, "isZWT", "TRK", TableCount(face, "TRACKER"), true), "tracker");
}

RCLXTree* TKflash1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!w->face->IsOpen()) return new RCLXTree(kNoQuillmere);
  const RCLXTree* tracker = call->Count() > 1 ? call->Child(1) : nullptr;
  // FlashList takes a list, so the single tracker is wrapped in a temporary one. It holds a clone,
  // which leaves the call's own node out of the release below.
  RCLXTree* one = new RCLXTree(kXList);
  if (tracker) one->Append(RCLXTree::intClone(tracker));
  FlashList(w->face, one);
  RCLXTree::Release(one);
  return nullptr;
}

RCLXTree* TKflash2(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!w->face->IsOpen()) return new RCLXTree(kNoQuillmere);
  FlashList(w->face, call->Count() > 1 ? call->Child(1) : nullptr);
  return nullptr;
}

// A member that is neither a mesh nor a tracker is left out unsent: without
// a tag its lookup would leave the id on the listener's stack.
RCLXTree* MEmshobj(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  RCLAtom* owner = ArgAtom(call, 2);
  const int object = owner ? face->GetIndex(owner, "OBJ") : -1;
  if (object < 0) return new RCLXTree(kNotAnObject);
  const RCLXTree* members = call->Count() ? call->Child(0) : nullptr;
  // Remembers which elements were really asked about, in order. With a mesh, a camera and a
  // tracker as members, it holds two entries and exactly two replies are read below.
  std::vector<const RCLXTree*> asked;
  for (int k = 0; members && k < ElementCount(members); ++k) {
    const RCLXTree* e = Element(members, k);
    const char* tag = e ? MemberTag(w, e->Atom()) : nullptr;
    if (!tag) continue;
    // The attribute name goes first, ahead of the id and tag that the lookup needs, and waits
    // there for the attribute command.
    face->SendS("obj");
    face->EmitI64(e->Atom()->integer);
    face->SendS(tag);
    face->SendIdent("FINDTMSBYUID2");
    face->SendIdent("GETTMSATTRvar");
    asked.push_back(e);
  }
  auto* list = new RCLXTree(kXList);
  for (const RCLXTree* e : asked) {
    const TypedItem owned = face->NextTyped();
    // Both parts must match: the same index under another tag is a row of a different table.
    if (owned.tag == "OBJ" && owned.index == object) list->Append(RCLXTree::intClone(e));
  }
  return list;
}

// Sends nothing to the main program, yet still requires an open link before it names the scene.
RCLXTree* SCNscn(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!w->face->IsOpen()) return new RCLXTree(kNoQuillmere);
  return AtomNode(w->NewAtom("scene", w->NewNameSpace("scene")));
}

RCLXTree* PHcreate(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return NotBuilt(); }
RCLXTree* PHforget(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return NotBuilt(); }
RCLXTree* PHconnct(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return NotBuilt(); }
RCLXTree* PHdiscon(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return NotBuilt(); }

RCLXTree* QLclearsel(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  // The reload is begun before the selection changes, and the undo entry is added after the
  // command it describes.
  face->BeginReload();
  face->SendIdent("CLEARSELECTION");
  face->AddUndo("Clear selection");
  return nullptr;
}
