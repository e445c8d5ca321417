/*
 * Finds elements of the main program by forming a name, asking for its row and turning that row
 * into an atom. The macros in the lower half generate nearly all the exported procedures, binding
 * a Kind, texts and sometimes a name format to one of the shared workers. A worker checks that the
 * link is open and has the lock before its first request. A failed single lookup returns an error
 * node, a list lookup notes problems in pendingLines and carries on, and a precondition answers
 * just 0 or 1.
 */
#include "assistant/procs/lookups.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/procedures_pvt.h"
#include "core/base/localefree.h"

namespace {

// Two words for one sort of element: tag goes out with the row search, type goes into the
// conversion from row to atom. They can't be swapped.
struct Kind {
  const char* tag;   // the main program's
  const char* type;  // the rule language's type name
};

// kObject and kMoving give atoms of the same type but search under different tags, so the same
// name may be found through one and not through the other.
constexpr Kind kCamera{"CAM", "camera"}, kObject{"OBJ", "object"}, kMoving{"MOBJ", "object"},
    kTracker{"TRK", "tracker"}, kMesh{"MESH", "mesh"}, kPhase{"PHASE", "phase"}, kLight{"LIGHT", "light"},
    kNote{"NOTE", "note"}, kPrepSet{"STOREPREP", "prepset"};

// The element's atom node, or the error when no element has the name.
RCLXTree* Found(QilFace* face, const Kind& kind, const char* name, const char* notFound) {
  // The lock comes before the search because a row is only a position: it has to mean the same
  // element when IndexToAtom uses it.
  face->Lock();
  const int row = RowByName(face, name, kind.tag);
  if (row < 0) return new RCLXTree(notFound);
  return AtomNode(face->IndexToAtom(row, kind.type));
}

// What sets one by-number procedure apart. The format takes the integer alone, or a text and then
// the integer when LookUpNumber is given a prefix.
struct ByNumber {
  const char* format;
  Kind kind;
  const char* notInteger;
  const char* notFound;
};

RCLXTree* LookUpNumber(const ByNumber& how, const RCLXTree* call, RCLWorld* w, const char* prefix = nullptr) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  int32_t n = 0;
  // Unlike LookUpList, a fraction ends the lookup here: 2.5 returns notInteger before the lock is
  // taken or a request sent.
  if (!WholeNumber(ArgNumber(call->Count() > 1 ? call->Child(1) : nullptr), &n)) return new RCLXTree(how.notInteger);
  char name[600];
  if (prefix) CFormat(name, sizeof name, how.format, prefix, n);
  else CFormat(name, sizeof name, how.format, n);
  return Found(face, how.kind, name, how.notFound);
}

RCLXTree* LookUpName(const Kind& kind, const char* name, const char* notFound, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  return Found(face, kind, name, notFound);
}

// Same fields as ByNumber, but both texts become pending lines instead of the returned value, so
// one bad number doesn't lose the others.
struct NumberList {
  const char* format;
  Kind kind;
  const char* notInteger;
  const char* notFound;
};

// A fraction is truncated toward zero and still looked up; NaN, the
// infinities and values past 32 bits have no integer to form a name
// from, so they are only reported.
RCLXTree* LookUpList(const NumberList& how, const RCLXTree* call, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  auto* list = new RCLXTree(kXList);
  const RCLXTree* numbers = call->Count() > 1 ? call->Child(1) : nullptr;
  // A missing or non-list argument yields the empty list, not an error.
  if (!numbers || numbers->Type() != kXList) return list;
  for (int k = 0; k < numbers->Count(); ++k) {
    const double x = ArgNumber(numbers->Child(k));
    int32_t n = 0;
    if (!WholeNumber(x, &n)) {
      w->pendingLines.Add(how.notInteger, 0);
      const double t = std::trunc(x);
      // Written as a negated range test so that NaN, which fails both comparisons, is skipped too;
      // casting such a value to int32_t would be undefined. For example, 2.7 is noted and then
      // looked up as 2, while 3e9 is noted and dropped.
      if (!(t >= -2147483648.0 && t <= 2147483647.0)) continue;
      n = static_cast<int32_t>(t);
    }
    // Enough for the formats used with this worker: the longest name, "Tracker-2147483648", takes
    // 18 characters and the terminator.
    char name[32];
    CFormat(name, sizeof name, how.format, n);
    const int row = RowByName(face, name, how.kind.tag);
    if (row < 0) {
      // Skipping the number keeps the list to elements that exist, so it can be shorter than the
      // input. A number given twice is looked up and appended twice.
      w->pendingLines.Add(how.notFound, 0);
      continue;
    }
    list->Append(AtomNode(face->IndexToAtom(row, how.kind.type)));
  }
  return list;
}

int NameNamesOne(const Kind& kind, const RCLXTree* candidate, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return 0;
  const char* name = candidate && candidate->Count() ? ArgText(candidate->Child(0)) : "";
  // When the lock isn't obtained the phrase is turned down without a request, the same answer as
  // for an unknown name.
  if (face->TryToLock() == Unlocked) return 0;
  return RowByName(face, name, kind.tag) >= 0;
}

// FirstText and LastText serve as the text parameter of QM_BY_NAME, so both must keep taking just
// the call.
const char* FirstText(const RCLXTree* call) { return ArgTextAt(call, 0); }

const char* LastText(const RCLXTree* call) { return ArgText(LastArg(call)); }

}  // namespace

// No prefix is passed on, so a format used here must hold exactly one integer conversion.
#define QM_BY_NUMBER(proc, format, kind, notInteger, notFound)                          \
  RCLXTree* proc(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {                    \
    return LookUpNumber(ByNumber{format, kind, notInteger, notFound}, call, w);        \
  }
// The padding is part of the name searched for: with %02d, 3 gives "Camera03" and 123 gives
// "Camera123", while the plain %d of trackers gives "Tracker3".
QM_BY_NUMBER(CMbynum, "Camera%02d", kCamera, "camera number must be an integer", "can't find a camera with this number")
QM_BY_NUMBER(OBbynum, "Object%02d", kObject, "object number must be an integer",
             "can't find an object with this number")
QM_BY_NUMBER(TKbynum, "Tracker%d", kTracker, "tracker number must be an integer", "can't find tracker with this number")
QM_BY_NUMBER(PHbynum, "Phase%d", kPhase, "phase number must be an integer", "can't find phase with this number")
QM_BY_NUMBER(LTbynum, "Light%02d", kLight, "light number must be an integer", "can't find a light with this number")
QM_BY_NUMBER(NTbynum, "Note%d", kNote, "note number must be an integer", "can't find a note with this number")
#undef QM_BY_NUMBER

RCLXTree* MEbynum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // Here the name starts with argument 0's text, so that "Box" and 3 give "Box03"; the format's %s
  // must stay ahead of the integer.
  const ByNumber how{"%s%02d", kMesh, "mesh number must be an integer", "can't find mesh with this number"};
  return LookUpNumber(how, call, w, FirstText(call));
}

#define QM_BY_NAME(proc, kind, text, notFound) \
  RCLXTree* proc(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { return LookUpName(kind, text(call), notFound, w); }
QM_BY_NAME(CMbynam, kCamera, FirstText, "can't find an object with this name")
QM_BY_NAME(MOBbynam, kMoving, FirstText, "can't find an object with this name")
QM_BY_NAME(TKbyname, kTracker, FirstText, "can't find a tracker with this name")
QM_BY_NAME(MEbyname, kMesh, FirstText, "can't find a mesh with this name")
QM_BY_NAME(PHbynam, kPhase, FirstText, "can't find a phase with this name")
QM_BY_NAME(LTbyname, kLight, FirstText, "can't find a light with this name")
QM_BY_NAME(NTbyname, kNote, FirstText, "can't find a note with this name")
QM_BY_NAME(PSbyname, kPrepSet, LastText, "can't find a prepset with this name")
#undef QM_BY_NAME

#define QM_NUMBER_LIST(proc, format, kind, notInteger, notFound) \
  RCLXTree* proc(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) { \
    return LookUpList(NumberList{format, kind, notInteger, notFound}, call, w); \
  }
QM_NUMBER_LIST(TKnumlis, "Tracker%d", kTracker, "tracker numbers must be integers", "couldn't find a tracker by numbers")
QM_NUMBER_LIST(PHnumlis, "Phase%d", kPhase, "phase numbers must be integers", "couldn't find a phase by numbers")
QM_NUMBER_LIST(LTnumlis, "Light%02d", kLight, "light numbers must be integers", "couldn't find a light by numbers")
QM_NUMBER_LIST(NTnumlis, "Note%d", kNote, "note numbers must be integers", "couldn't find a note by numbers")
#undef QM_NUMBER_LIST

#define QM_NAME_PC(pc, kind) \
  int pc(RCLRule*, RCLXTree* candidate, RCLWorld* w) { return NameNamesOne(kind, candidate, w); }
QM_NAME_PC(CMchknamPC, kCamera)
QM_NAME_PC(MOBchknamPC, kMoving)
QM_NAME_PC(TKchknamPC, kTracker)
QM_NAME_PC(MEchknamPC, kMesh)
QM_NAME_PC(PHchknamPC, kPhase)
QM_NAME_PC(LTchknamPC, kLight)
QM_NAME_PC(NTchknamPC, kNote)
QM_NAME_PC(PSchknamPC, kPrepSet)
#undef QM_NAME_PC
