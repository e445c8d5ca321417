/*
 * Turns attribute and method definitions into grammar rules, and carries out those rules over the
 * link when they are evaluated. QLatrdef makes rules handled by QLgetatr and QLsetatr, and
 * QLcalldef makes rules handled by QLnullcall. The handlers find their arguments by position in
 * the rule's body, and the attribute or method through the rule's auxiliary atom, so the bodies
 * built here and the indexes read later must change together. Requests go out operands first,
 * command word last. Failures come back as error nodes, and a null result means there is no value.
 */
#include "assistant/link/attrprocs.h"

#include <cstring>
#include <string>
#include <vector>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr const char* kNoLink = "No Quillmere instance available";
constexpr const char* kNoAttribute = "No tamsel string for this attribute";
constexpr const char* kNoObjectTag = "No tamsel string for this object type";

RCLAtom* LastAtom(const RCLXTree* call) { return call->Count() ? ArgAtom(call, call->Count() - 1) : nullptr; }

RCLXTree* Leaf(RCLAtom* atom) { return new RCLXTree(kXTerminal, atom); }

void AppendName(RCLXTree* list, const RCLRule* rule) { list->Append(NameOf(rule)); }

// The attribute words' rule, found or made.
RCLRule* MetaAttribute(RCLWorld* w, const RAtomList& words, bool* created) {
  // An attribute with the same words is reused, so several object types can share one meta rule.
  // The flag tells QLatrdef whether the rule is new and belongs in its result.
  RCLRule* r = NewestFact(w, Stock(kStockNtMetaAttribute), words, nullptr);
  *created = r == nullptr;
  if (!r) r = w->NewRule(Stock(kStockNtMetaAttribute), words, Stock(kStockLLmyrul));
  return r;
}

// Names the object's element and its attribute: "obj.path".
std::string Dotted(RCLAtom* object, const char* path) {
  return std::string(object->Text()) + "." + path;
}

// A number attribute of an object, read over the link; false when the
// answer is no number.
bool ReadNumber(QilFace* face, RCLAtom* object, const char* path, double* out) {
  // NextTyped waits for the answer, so each read is a full round trip and leaves nothing pending
  // for the next.
  face->SendS(path);
  face->PushTmsObject(object);
  face->SendIdent("GETTMSATTRvar");
  const TypedItem item = face->NextTyped();
  *out = item.number;
  return item.tag == "DBL";
}

// A tracker's "error" is its solve's, the same at every frame: at a frame
// (and over frames) the error at that frame is read instead. The program
// gives it in pixels; the solve's error in pixels beside it brings it back
// to the error's own unit, half image widths. Null when it cannot be had.
RCLXTree* TrackerErrorAtFrame(RCLWorld* w, RCLAtom* object) {
  QilFace* face = w->face;
  double atFrame = 0, solve = 0, solvePx = 0;
  // The first read that fails ends the chain. With a frame error of 1.5 pixels, a solve error of
  // 0.002 and the same solve at 2 pixels, the result is 1.5 * 0.002 / 2 = 0.0015.
  if (!ReadNumber(face, object, "frameError", &atFrame) ||
      !ReadNumber(face, object, "error", &solve) ||
      !ReadNumber(face, object, "errorHpix", &solvePx))
    return nullptr;
  // An unsolved tracker has no error at any frame.
  return Leaf(w->NewNumber(solvePx > 0 ? atFrame * solve / solvePx : 0));
}

}  // namespace

RCLXTree* QLatrdef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* type = ArgAtom(call, 1);
  RCLAtom* valueType = ArgAtom(call, 6);
  const RCLXTree* tamsel = call->Count() ? ProcArg(call, call->Count() - 1) : nullptr;
  RCLAtom* eight = ArgAtom(call, 8);
  // The word counts only in a call of at least 11 children; a shorter call gets a setter whatever
  // child 8 holds.
  const bool readOnly = call->Count() > 10 && eight && std::strcmp(eight->Text(), "readonly") == 0;
  RAtomList words;
  ArgWords(call, 3, words);
  // Collects the names of the rules made: the meta rule if new, the getter, the setter unless
  // read-only, and the string rule.
  auto* result = new RCLXTree(kXList);
  bool created = false;
  RCLRule* meta = MetaAttribute(w, words, &created);
  if (created) AppendName(result, meta);

  RAtomList getter;
  AttributeReaderBody(w, type, meta, getter);
  RCLRule* get = w->NewRule(valueType, getter, w->FindProc("QLgetatr", 0));
  // Getter and setter both carry the meta rule's name, which their handlers use to look up the
  // attribute's path.
  get->SetAuxiliary(Leaf(meta->name));
  AppendName(result, get);

  if (!readOnly) {
    // Yields "set TYPE ' s WORDS to VALUE". QLsetatr relies on the type being at index 1 and the
    // value coming last, however many words lie between.
    RAtomList setter;
    setter.Add(w->NewWord("set"));
    setter.Add(type);
    setter.Add(Stock(kStockApostrophe));
    setter.Add(Stock(kStockS));
    for (int k = 0; k < words.Count(); ++k) setter.Add(words[k]);
    setter.Add(w->NewWord("to"));
    setter.Add(Stock(kStockNtMetaValue));
    RCLRule* set = w->NewRule(Stock(kStockNtSentence), setter, w->FindProc("QLsetatr", 0));
    set->SetAuxiliary(Leaf(meta->name));
    AppendName(result, set);
  }

  RAtomList named;
  for (const char* word : {"the", "tamsel", "string", "for"}) named.Add(w->NewWord(word));
  named.Add(type);
  named.Add(Stock(kStockApostrophe));
  named.Add(Stock(kStockS));
  for (int k = 0; k < words.Count(); ++k) named.Add(words[k]);
  RCLRule* string = w->NewRule(w->NewNonTerm("string"), named, Stock(kStockLLgetval));
  // The call still owns its tree, so the rule gets a copy.
  string->SetAuxiliary(tamsel ? RCLXTree::intClone(tamsel) : nullptr);
  AppendName(result, string);
  return result;
}

RCLXTree* QLgetatr(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoLink);
  RCLAtom* object = ArgAtom(call, 3);
  RCLAtom* type = rule && rule->body.Count() > 3 ? rule->body[3] : nullptr;
  RCLAtom* valueType = rule ? rule->head : nullptr;
  // Takes the lock only if none is held, and accepts an open preference change first. An open
  // scene change stays open, so the read happens within it.
  face->Lock();
  const char* path = face->TmsAttrString(type, rule ? AuxAtom(rule) : nullptr);
  if (!path) return new RCLXTree(kNoAttribute);
  // The nothing object has no tag to look up and is let through.
  if (!object || (object != Stock(kStockNothing) && !face->TmsObjString(object->Kind())))
    return new RCLXTree(kNoObjectTag);
  // This acts only on an object already recorded by MustValidateWrite in the open change, sending
  // VALIDATE1 for its shot ahead of the read.
  if (rule->HasMark(Stock(kStockValidateToRead))) face->PreValidateRead(object);
  // Applies only while a frame is pushed. If the error at that frame cannot be had, the ordinary
  // read below answers instead.
  if (!face->frameStack.empty() && std::strcmp(path, "error") == 0 &&
      object != Stock(kStockNothing) && std::strcmp(face->TmsObjString(object->Kind()), "TRK") == 0)
    if (RCLXTree* v = TrackerErrorAtFrame(w, object)) return v;
  face->SendS(path);
  face->PushTmsObject(object);
  face->SendIdent("GETTMSATTRvar");
  return face->QilRetrieve(valueType);
}

RCLXTree* QLsetatr(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoLink);
  RCLAtom* object = ArgAtom(call, 1);
  RCLAtom* value = LastAtom(call);
  RCLAtom* type = rule && rule->body.Count() > 1 ? rule->body[1] : nullptr;
  RCLAtom* meta = rule ? AuxAtom(rule) : nullptr;
  // The attribute's type is not stored with the setter; it is the head of the getter found for the
  // object's kind and the same meta name.
  const RCLRule* getter =
      object && object->Kind() ? w->MetaGetRuleNTA(w->IntoNonTerm(object->Kind()), meta, nullptr) : nullptr;
  RCLAtom* valueType = getter ? getter->head : nullptr;
  // Past this point the object is known to be non-null too, because a getter is looked up only for
  // an object with a kind.
  if (!valueType || !value) return new RCLXTree("Can't find attribute type");
  // An ordinary value must have a kind that passes as the attribute's type. The nothing value fits
  // only a type with an object tag, so a number attribute cannot be cleared with it.
  if (value != Stock(kStockNothing)) {
    if (!value->Kind() || !w->MetaFreePass(w->IntoNonTerm(value->Kind()), valueType))
      return new RCLXTree("value isn't the required type");
  } else if (!face->TmsObjString(valueType)) {
    return new RCLXTree("can only set object-valued attributes to null");
  }
  // Every tag is resolved before the first token: a refusal after the
  // value went out would leave it on the listener's stack.
  const char* path = face->TmsAttrString(type, meta);
  if (!path) return new RCLXTree(kNoAttribute);
  RCLAtom* declared = w->IntoNameSpace(valueType);
  if (const char* problem = TmsValueProblem(face, value, declared)) return new RCLXTree(problem);
  if (!face->TmsObjString(object->Kind())) return new RCLXTree(kNoObjectTag);
  // The path is copied so that it stays usable through the calls on the face that follow.
  const std::string pathText = path;
  // Begin does nothing when a scene change is already open, so several settings in one step share
  // a single change.
  face->Begin();
  // Must come before the value is pushed: it asks for the object's shot and waits for the reply,
  // then sends PREVALIDATE1 ahead of the edit. Accept sends the closing validation.
  if (rule->HasMark(Stock(kStockValidateShot))) face->MustValidateWrite(object);
  PushTmsValue(face, value, declared);
  face->SendS(pathText.c_str());
  face->PushTmsObject(object);
  face->SendIdent("SETTMSATTRvar");
  // A change with one entry is named after it; with more, Accept gives only their number.
  face->AddUndo("Set ", Dotted(object, pathText.c_str()).c_str());
  return nullptr;
}

RCLXTree* QLcalldef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RAtomList head;
  ArgWords(call, 1, head);
  // With fewer than five children there is no result type and the rule becomes a sentence, as it
  // also does when the last child has no atom.
  RCLAtom* outcome = call->Count() >= 5 ? LastAtom(call) : Stock(kStockNtSentence);
  RCLRule* r = w->NewRule(outcome ? outcome : Stock(kStockNtSentence), head, w->FindProc("QLnullcall", 0));
  if (RCLAtom* path = ArgAtom(call, 3)) r->SetAuxiliary(Leaf(path));
  return NameOf(r);
}

// Without a link the call answers that there is none, as the other
// attribute procedures do, rather than an empty result.
RCLXTree* QLnullcall(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  RCLAtom* object = nullptr;
  std::vector<std::pair<RCLAtom*, RCLAtom*>> args;  // value, its type place
  for (int k = 0; rule && k < rule->body.Count(); ++k) {
    RCLAtom* place = rule->body[k];
    // Body and call run in parallel, so the type place at body index k takes its atom from child
    // k. The first atom found is the object and later places are arguments; plain words are
    // skipped.
    if (place->Kind() != Stock(kStockNonTerminal)) continue;
    RCLAtom* at = ArgAtom(call, k);
    if (!object) object = at;
    else args.emplace_back(at, place);
  }
  // A null rule ends here too, since the loop then finds no object.
  if (!object) return new RCLXTree("call couldn't find the object argument");
  RCLAtom* pathAtom = AuxAtom(rule);
  if (!pathAtom) return new RCLXTree("no call name");
  if (!face->IsOpen()) return new RCLXTree(kNoLink);
  const std::string path = pathAtom->Text();
  for (auto& arg : args) arg.second = w->IntoNameSpace(arg.second);  // the declared kinds
  // Every argument is checked before Begin, so a refusal leaves neither an open change nor stray
  // values on the listener's stack.
  for (const auto& [value, kind] : args) {
    const char* problem = value ? TmsValueProblem(face, value, kind) : "No tamsel string for an argument object type";
    if (problem) {
      // The shared text speaks of the object itself, so it is reworded to show that an argument is
      // at fault.
      return new RCLXTree(std::strcmp(problem, kNoObjectTag) == 0 ? "No tamsel string for an argument object type"
                                                                  : problem);
    }
  }
  if (object != Stock(kStockNothing) && !face->TmsObjString(object->Kind())) return new RCLXTree(kNoObjectTag);
  face->Begin();
  for (const auto& [value, kind] : args) PushTmsValue(face, value, kind);
  // The count follows the arguments and is sent only if there are some. Two arguments give: value,
  // value, 2, path, object, CALLTMSvararg1.
  if (!args.empty()) face->EmitI(static_cast<int>(args.size()));
  face->SendS(path.c_str());
  face->PushTmsObject(object);
  face->SendIdent(args.empty() ? "CALLTMSvar" : "CALLTMSvararg1");
  RCLXTree* result = nullptr;
  // A sentence rule has no value to fetch, but Sync still waits until the program has answered.
  if (rule->head != Stock(kStockNtSentence)) result = face->QilRetrieve(rule->head);
  else face->Sync();
  face->AddUndo("Call ", Dotted(object, path.c_str()).c_str());
  return result;
}
