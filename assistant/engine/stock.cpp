#include "assistant/engine/stock.h"

#include "assistant/engine/world.h"
#include "assistant/procs/proctable.h"

RCLAtom* gStockAtoms[kStockCount];

static_assert(kStockSTEPnum == kStockCount - 1, "the table's last entry");
static_assert(kStockNoEval1 + 16 == kStockFirstProc, "sixteen NoEval marks");

const char* const kStockTexts[kStockCount] = {
    "$namespace",
    "@word", "@number", "@string", "@nonterminal", "@proc", "@precond", "@rule", "@longint", "@ambiguous",
    "@null", "@window", "@file", "@folder", "@command", "@step",
    "wild_card", "any_word", "any_number", "any_string",
    "yes", "no",
    "a", "an", "any", "some", "s", "the", "of",
    "\"", "'", ".", ",", "?", "!", ":", ";",
    "_nonterminal", "_condition", "_outcome", "_sentence", "_compoundsentence", "_metavalue", "_metaobject",
    "_metaobjects", "_metaobjectname", "_metaobjectsname", "_metaattribute", "_punct",
    "nothing",
    "HWND0",
    "TopLevelRule", "NothingRule", "AmbigRule", "Transparent", "UseRTType", "RTTUnstored", "RTNotToResolver",
    "ToValue", "ToMetaObject", "HasMetaObjectName", "SkipMetaThe", "NamedString", "ValidateShot",
    "ValidateToRead", "RunDuringRecord", "PreEvaluate", "Private",
    "NoEval1", "NoEval2", "NoEval3", "NoEval4", "NoEval5", "NoEval6", "NoEval7", "NoEval8", "NoEval9",
    "NoEval10", "NoEval11", "NoEval12", "NoEval13", "NoEval14", "NoEval15", "NoEval16",
    "LLmyrul", "LLarg1", "LLarg2", "LLarg3", "LLgetval", "LLgetnmv", "LLambnmv", "$AJmval", "$AJpass1",
    "$AJpass2", "$AJpass3", "MetaGet1", "MetaGet2", "$rdMeans", "$EXmeans", "RESchk", "$CTLblock",
    "CTLfinish", "CTLreturn", "STEPnum",
};

void RCLWorld::Lexicon() {
  RCLAtom** t = gStockAtoms;
  t[kStockNamespace] = dict->Find(kStockTexts[kStockNamespace], nullptr);
  for (int i = kStockWord; i <= kStockStep; ++i) t[i] = dict->Find(kStockTexts[i], t[kStockNamespace]);
  for (int i = kStockWildCard; i <= kStockSemicolon; ++i) t[i] = dict->Find(kStockTexts[i], t[kStockWord]);
  for (int i = kStockNtNonterminal; i <= kStockNtPunct; ++i) t[i] = NewNonTerm(kStockTexts[i]);
  t[kStockNothing] = dict->Find(kStockTexts[kStockNothing], t[kStockNull]);
  t[kStockNullWindow] = dict->Find(kStockTexts[kStockNullWindow], t[kStockWindow]);
  for (int i = kStockTopLevelRule; i < kStockFirstProc; ++i) t[i] = NewString(kStockTexts[i]);
  for (int i = 0; i < kStockFirstProc; ++i) stockRefs.Add(t[i]);
}

void RCLWorld::DefineProcs() {
  int n;
  const RCLProcEntry* procs = ProcTable(&n);
  for (int i = 0; i < n; ++i) {
    RCLAtom* a = NewAtom(procs[i].name, Stock(kStockProc));
    a->proc = procs[i].function;
    procAtoms.Add(a);
  }
  const RCLPrecondEntry* preconds = PrecondTable(&n);
  for (int i = 0; i < n; ++i) {
    RCLAtom* a = NewAtom(preconds[i].name, Stock(kStockPrecond));
    a->precond = preconds[i].function;
    procAtoms.Add(a);
  }
  for (int i = kStockFirstProc; i < kStockCount; ++i) gStockAtoms[i] = FindProc(kStockTexts[i], 1);
}
