#include "assistant/procs/sceneprocs.h"

#include <cmath>
#include <cstring>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr char kCanceled[] = "operation canceled";
constexpr char kNotWritten[] = "couldn't write the file";

// The connection check, then the change before accepted (QilFace::EndStep):
// saving, opening and new scenes run under the lock the line holds, their
// dialogs taking the user's input as the innermost modal windows. False
// without a link.
bool ReadyUnlocked(RCLWorld* w) {
  if (!w->face->IsOpen()) return false;
  w->face->EndStep();
  return true;
}

// The save question: false when the user cancelled it.
bool SavedOrDeclined(QilFace* face) {
  face->SendIdent("SAVEIFCHANGED");
  return face->NextI() != 0;
}

// The aspect at the head's "aspectpreset" places (the last wins); 0 keeps
// the shot's own.
double HeadAspect(RCLWorld* w, const RCLRule* rule, const RCLXTree* call) {
  const RCLAtom* preset = KnownNonTerm(w, "aspectpreset");
  double aspect = 0;
  for (int i = 0; preset && i < rule->body.Count() && i < call->Count(); ++i)
    if (rule->body[i] == preset) aspect = ArgNumber(call->Child(i));
  return aspect;
}

// A new scene from the shot, or the shot added (the head starts with
// "add"): paths holds one or two.
RCLXTree* OpenShot(RCLRule* rule, const RCLXTree* call, RCLWorld* w, bool stereo) {
  if (!w->face->IsOpen()) return new RCLXTree(kNoQuillmere);
  if (!rule) return new RCLXTree(kNeedsItsRule);
  QilFace* face = w->face;
  const bool add = rule->body.Count() && std::strcmp(rule->body[0]->Text(), "add") == 0;
  const double aspect = HeadAspect(w, rule, call);
  const RCLXTree* last = LastArg(call);
  face->EndStep();
  if (!add && !SavedOrDeclined(face)) return new RCLXTree(kCanceled);
  if (stereo) {
    const int n = last ? ElementCount(last) : 0;
    face->SendS(n ? ArgText(Element(last, 0)) : "");
    face->SendS(n ? ArgText(Element(last, n > 1 ? 1 : 0)) : "");
  } else {
    face->SendS(ArgText(last));
  }
  face->EmitD(aspect);
  face->SendIdent(stereo ? (add ? "ADDSTEREO3" : "NEWSTEREO3") : (add ? "ADDSHOT2" : "NEWSHOT2"));
  if (face->NextI() == 0) return new RCLXTree(stereo ? "couldn't open the shots" : "couldn't open the shot");
  return nullptr;
}

}  // namespace

RCLXTree* QMFchgd(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  const bool changed = call->Count() == 3 && std::strcmp(ArgTextAt(call, 2), "changed") == 0;
  w->face->SendIdent(changed ? "MARKCHANGED" : "CLEARCHANGED");
  w->face->Sync();
  return nullptr;
}

RCLXTree* QMFhaschgd(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  w->face->SendIdent("HASCHANGED");
  return YesNoValue(w->face->NextI() != 0);
}

RCLXTree* QMFsavechgd(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  return SavedOrDeclined(w->face) ? nullptr : new RCLXTree(kCanceled);
}

RCLXTree* QMFopen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  QilFace* face = w->face;
  if (!SavedOrDeclined(face)) return new RCLXTree(kCanceled);
  face->SendS(ArgTextAt(call, 1));
  if (std::strcmp(ArgTextAt(call, 0), "merge") == 0) {
    face->EmitI(1);
    face->SendIdent("MERGEQMF2");
  } else {
    face->SendIdent("OPENQMF1");
  }
  if (face->NextI() == 0) return new RCLXTree("couldn't open or merge the file");
  // The scene that came in may work in another axis mode.
  face->VerifyAxisMode();
  return nullptr;
}

RCLXTree* QMFaddshot(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) { return OpenShot(rule, call, w, false); }

RCLXTree* QMFaddstereo(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) { return OpenShot(rule, call, w, true); }

RCLXTree* QMFpair(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  auto* pair = new RCLXTree(kXList);
  if (call->Count() == 0) return pair;
  pair->Append(RCLXTree::intClone(call->Child(0)));
  pair->Append(RCLXTree::intClone(call->Child(call->Count() - 1)));
  return pair;
}

RCLXTree* QMFsetfn(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  QilFace* face = w->face;
  face->SendS(ArgText(LastArg(call)));
  face->SendIdent("SETQMFFILENAME1");
  face->SendIdent("SAVEFILENOW");
  return face->NextI() != 0 ? nullptr : new RCLXTree(kNotWritten);
}

// A copy under another name: the scene keeps its own name and its changed
// mark. An untitled scene has no name to go back to (an empty one would
// be stored as a hidden ".qmf" and the next Save would write that), so it
// keeps the new name, as a Save As leaves it.
RCLXTree* QMFsavefn(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  QilFace* face = w->face;
  face->SendIdent("HASCHANGED");
  const bool changed = face->NextI() != 0;
  std::string old;
  face->SendIdent("QMFFILENAME");
  face->NextS(old);
  face->SendS(ArgText(LastArg(call)));
  face->SendIdent("SETQMFFILENAME1");
  face->SendIdent("SAVEFILENOW");
  const bool saved = face->NextI() != 0;
  if (!old.empty()) {
    face->SendS(old.c_str());
    face->SendIdent("SETQMFFILENAME1");
    if (changed) face->SendIdent("MARKCHANGED");
    face->Sync();
  }
  return saved ? nullptr : new RCLXTree(kNotWritten);
}

RCLXTree* QMFchgasp(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Begin();
  RCLAtom* object = ArgAtom(call, 1);
  if (!object) return new RCLXTree("bad shot to change aspect of");
  face->MustValidateWrite(object);
  const int shot = face->GetShotIndex(object);
  if (shot < 0) return new RCLXTree("bad shot to change aspect of");
  const RCLXTree* aspect = LastArg(call);
  if (!aspect || aspect->Type() != kXTerminal || !aspect->Atom() || !std::isfinite(aspect->Atom()->number))
    return new RCLXTree("not a single aspect ratio?");
  face->EmitI(shot);
  face->EmitD(aspect->Atom()->number);
  face->SendIdent("SETSHOTASPECT2");
  face->Sync();
  face->AddUndo("Change aspect ratio");
  return nullptr;
}

RCLXTree* QMFredraw(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  if (!ReadyUnlocked(w)) return new RCLXTree(kNoQuillmere);
  w->face->SendIdent("REDRAW");
  w->face->Sync();
  return nullptr;
}
