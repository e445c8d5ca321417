/*
 * Lists, finds and creates the prepsets of a camera's shot, and creates plain objects of a named
 * type. The prepset procedures go through CameraShot first, since a set is tied to a shot and not
 * to a camera. Queries lock the link, while creations open a change with Begin and name it for
 * undo at the end. Rows are counted in the "PREPSET" table, but attributes are asked for under the
 * tag "STOREPREP".
 */
#include "assistant/procs/prepprocs.h"

#include <cmath>
#include <string>
#include <vector>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

// The shot of the camera in *shot; the error's text when there is none.
const char* CameraShot(QilFace* face, RCLAtom* camera, int* shot) {
  // Callers have locked the link or begun a change before this asks anything. A null camera and
  // one without a row get the same error, and *shot is written only on success.
  const int row = camera ? face->GetIndex(camera, "OBJ") : -1;
  if (row < 0) return "base camera is not valid";
  face->SendS("shot");
  face->EmitI(row);
  face->SendS("OBJ");
  face->SendIdent("GETTMSATTRvar");
  const TypedItem v = face->NextTyped();
  // The tag is checked before the index is used, because an answer of another type would carry no
  // shot index.
  if (v.tag != "SHOT") return "couldn't get shot index of camera";
  *shot = v.index;
  return nullptr;
}

const char* kPrepShotError = "couldn't get shot index of prepset";

}  // namespace

RCLXTree* PSshotpreps(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  int shot = -1;
  if (const char* error = CameraShot(face, ArgAtom(call, call->Count() - 1), &shot)) return new RCLXTree(error);
  std::vector<int> all, mine;
  for (int i = 0, n = TableCount(face, "PREPSET"); i < n; ++i) all.push_back(i);
  std::vector<TypedItem> shots;
  // One call fetches the shots of all sets, and shots[k] belongs to all[k].
  face->RowAttributes("shot", all, "STOREPREP", shots);
  for (size_t k = 0; k < all.size(); ++k) {
    // One unreadable set fails the whole request, so a partial list is not passed off as complete.
    // For shot 2, answers of 2, 5 and 2 give rows 0 and 2.
    if (shots[k].tag != "SHOT") return new RCLXTree(kPrepShotError);
    if (shots[k].index == shot) mine.push_back(all[k]);
  }
  return RowList(face, mine, "prepset");
}

// Asked one set at a time: the search stops at the first active set.
RCLXTree* PSactive(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  int shot = -1;
  if (const char* error = CameraShot(face, ArgAtom(call, 0), &shot)) return new RCLXTree(error);
  const int n = TableCount(face, "PREPSET");
  for (int i = 0; i < n; ++i) {
    std::vector<TypedItem> v;
    face->RowAttributes("shot", {i}, "STOREPREP", v);
    if (v[0].tag != "SHOT") return new RCLXTree(kPrepShotError);
    // Sets of other shots are skipped before their active state is asked for, which saves a
    // request for each.
    if (v[0].index != shot) continue;
    face->RowAttributes("active", {i}, "STOREPREP", v);
    if (v[0].tag != "DBL") return new RCLXTree("couldn't get active status of prepset");
    // The state comes as a floating-point number and is rounded first, so 0.2 counts as inactive
    // and 1.0 as active.
    if (std::lround(v[0].number) != 0) return AtomNode(face->IndexToAtom(i, "prepset"));
  }
  // Having no active set is a normal answer, given as the stock atom for nothing and not as an
  // error.
  return AtomNode(Stock(kStockNothing));
}

// A refusal cancels only the change this call opened: one already open
// holds the request's earlier edits, which were reported done.
RCLXTree* PScreate(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  // Taken before Begin, which may change the state. Unlocked and Locked are the two states in
  // which no change is open yet.
  const bool opened = face->lockState == Unlocked || face->lockState == Locked;
  face->Begin();
  int shot = -1;
  if (const char* error = CameraShot(face, ArgAtom(call, call->Count() - 1), &shot)) {
    if (opened) face->Cancel();
    return new RCLXTree(error);
  }
  // A stored prepset needs its shot's number below the tag, so the number is sent first.
  face->EmitI(shot);
  face->SendS("STOREPREP");
  face->SendIdent("CREATENEWTMSvar");
  const int made = face->NextI();
  face->AddUndo("Create a prepset");
  return AtomNode(face->IndexToAtom(made, "prepset"));
}

// Trackers, phases, splines and stored preparation sets need a number
// below their tag to be created, which a bare type does not give.
RCLXTree* QMcreate(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  RCLAtom* type = ArgAtom(call, 2);
  const char* found = type ? face->TmsObjString(type) : nullptr;
  if (!found) return new RCLXTree("No tamsel string for this object type");
  const std::string tag = found;
  // Refused before Begin, so no change is opened for a kind that can't be made from its tag alone.
  for (const char* numbered : {"TRK", "PHASE", "SPLINE", "STOREPREP", "SCENE", "GLOBAL"})
    if (tag == numbered) return new RCLXTree("can't create this kind here");
  RString name;
  w->PlainName(type, name);
  // The plain name serves both the undo text and the lookup of the new atom; a null text becomes
  // an empty string, since std::string can't be built from null.
  const std::string typeName = name.Text() ? name.Text() : "";
  face->Begin();
  face->SendS(tag.c_str());
  face->SendIdent("CREATENEWTMSvar");
  const int made = face->NextI();
  if (made < 0) return new RCLXTree("couldn't create it");
  face->AddUndo("Create a ", typeName.c_str());
  return AtomNode(face->IndexToAtom(made, typeName.c_str()));
}
