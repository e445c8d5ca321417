/*
 * Answers requests about single cameras and objects by talking to the main program through the
 * world's QilFace. The procedures refuse when the link is not open, then lock it for a query or
 * open a reload for a change, and translate between atoms and row numbers on the way. A failure
 * comes back as a tree made from its error text; a null return means there is no value to give.
 */
#include "assistant/procs/objectprocs.h"

#include <cstring>
#include <string>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/ruleargs.h"

namespace {

// Judged by the text of the atom's kind; a null atom, or one without a kind, counts as neither.
bool IsCameraOrObject(const RCLAtom* atom) {
  const RCLAtom* kind = atom ? atom->Kind() : nullptr;
  return kind && (std::strcmp(kind->Text(), "@camera") == 0 || std::strcmp(kind->Text(), "@object") == 0);
}

}  // namespace

RCLXTree* OBactv(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  face->SendIdent("ACTIVEOBJ");
  const int row = face->NextI();
  // A negative row stands for no active object, so it is caught before it is turned into an atom.
  if (row < 0) return new RCLXTree("can't find this object");
  return AtomNode(face->IndexToAtom(row, "object"));
}

RCLXTree* OBsetactv(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  RCLAtom* object = ArgAtom(call, 2);
  if (!IsCameraOrObject(object)) return new RCLXTree("can only switch to a camera or object");
  // The whole scene is reloaded when the change ends: the views follow
  // the active object.
  face->BeginReload();
  const int row = face->GetIndex(object, "OBJ");
  if (row < 0) return new RCLXTree("can't find this object");
  face->EmitI(row);
  face->SendIdent("SETACTIVEOBJ1");
  face->AddUndo("Set active object to ", object->Text());
  return nullptr;
}

RCLXTree* OBobjcam(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  RCLAtom* camera = ArgAtom(call, 3);
  const int cam = camera ? face->GetIndex(camera, "OBJ") : -1;
  if (cam < 0) return new RCLXTree("base camera is not valid");
  const int n = TableCount(face, "OBJECT");
  std::vector<int> others, mine;
  for (int i = 0; i < n; ++i)
    if (i != cam) others.push_back(i);
  // The parents of the whole list are fetched in one call, and parents[k] belongs to others[k],
  // not to row k. With four objects and cam 1, others is 0, 2, 3, so a match at k = 1 adds row 2.
  std::vector<TypedItem> parents;
  face->RowAttributes("parent", others, "OBJ", parents);
  for (size_t k = 0; k < others.size(); ++k)
    if (parents[k].tag == "OBJ" && parents[k].index == cam) mine.push_back(others[k]);
  return RowList(face, mine, "object");
}

// An element without a tag is not asked about: its request would leave
// the attribute's name on the listener's stack.
RCLXTree* QMsayany(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  RCLAtom* element = ArgAtom(call, 1);
  if (!element) return nullptr;
  // The element's own text is said unless the main program has a tag for its kind and gives a
  // name.
  std::string name = element->Text();
  std::string asked;
  if (face->TmsObjString(element->Kind()) && face->GetQuillName(element, asked)) name = asked;
  w->ShowAndSay(name.c_str());
  return nullptr;
}
