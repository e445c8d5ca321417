// The stock atoms: the fixed atoms the engine refers to by position (the
// kinds of atoms, the pattern wild cards, function words and punctuation,
// the nonterminals the parser treats specially, the rule marks and the
// procedures recognised by identity). RCLWorld::Lexicon fills the table
// when the world is built; the world's destructor empties it again.
#pragma once

class RCLAtom;

enum RCLStockAtom : int {
  kStockNamespace = 0,  // "$namespace", the kind of kinds (itself without kind)
  // Kinds, of the kind "$namespace".
  kStockWord, kStockNumber, kStockString, kStockNonTerminal, kStockProc, kStockPrecond, kStockRule,
  kStockLongInt, kStockAmbiguous, kStockNull, kStockWindow, kStockFile, kStockFolder, kStockCommand,
  kStockStep,
  // Words.
  kStockWildCard = 16, kStockAnyWord, kStockAnyNumber, kStockAnyString,
  kStockYes = 20, kStockNo,
  kStockA = 22, kStockAn, kStockAny, kStockSome, kStockS, kStockThe, kStockOf,
  kStockQuote = 29, kStockApostrophe, kStockPeriod, kStockComma, kStockQuestion, kStockExclamation,
  kStockColon, kStockSemicolon,
  // Nonterminals.
  kStockNtNonterminal = 37, kStockNtCondition, kStockNtOutcome, kStockNtSentence,
  kStockNtCompoundSentence, kStockNtMetaValue, kStockNtMetaObject, kStockNtMetaObjects,
  kStockNtMetaObjectName, kStockNtMetaObjectsName, kStockNtMetaAttribute, kStockNtPunct,
  kStockNothing = 49,     // of the kind "@null"
  kStockNullWindow = 50,  // "HWND0"
  // Rule marks, string atoms.
  kStockTopLevelRule = 51, kStockNothingRule, kStockAmbigRule, kStockTransparent, kStockUseRTType,
  kStockRTTUnstored, kStockRTNotToResolver, kStockToValue, kStockToMetaObject,
  kStockHasMetaObjectName, kStockSkipMetaThe, kStockNamedString, kStockValidateShot,
  kStockValidateToRead, kStockRunDuringRecord, kStockPreEvaluate, kStockPrivate,
  kStockNoEval1 = 68,  // … kStockNoEval1 + 15 is "NoEval16"
  // Procedures recognised by identity.
  kStockLLmyrul = 84, kStockLLarg1, kStockLLarg2, kStockLLarg3, kStockLLgetval, kStockLLgetnmv,
  kStockLLambnmv, kStockAJmval, kStockAJpass1, kStockAJpass2, kStockAJpass3, kStockMetaGet1,
  kStockMetaGet2, kStockRdMeans, kStockEXmeans, kStockRESchk, kStockCTLblock, kStockCTLfinish,
  kStockCTLreturn, kStockSTEPnum,
  kStockCount = 104,
  kStockFirstProc = kStockLLmyrul,
};

// The texts of the table, in entry order (entries 68-83 are "NoEval1" …
// "NoEval16").
extern const char* const kStockTexts[kStockCount];

// The process-wide table; null before a world has filled it.
extern RCLAtom* gStockAtoms[kStockCount];
inline RCLAtom* Stock(int entry) { return gStockAtoms[entry]; }
