// RCLWorld: the whole state of the assistant's rule engine (the atom
// dictionary, the rule store, the conversation state, the output word
// lists, the command history, the procedure recorder's state, the last
// events reported by the main program and the session with it). The
// application shell makes exactly one; every built-in procedure receives it
// as its last argument. It has no lock: all engine work runs on the thread
// that takes events from eventQueue, and other threads reach it only
// through that queue and the interrupt flag.
//
// The atom constructors below give each atom kind its one text form; atoms
// are compared by identity, so the forms are part of the data model. Each
// returns the interned atom without a reference of its own: a caller that
// keeps it adds one.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assistant/engine/calendar.h"
#include "assistant/engine/rstring.h"
#include "assistant/engine/stringlist.h"
#include "assistant/engine/weakrule.h"
#include "assistant/procs/atom.h"
#include "core/base/tab.h"

class CountedSema;
class HotStream;
class QilFace;
class RCLLog;
class RCLParser;
class RCLResolver;
class RCLRule;
class RCLXTree;
class RuleStore;
struct RCLStuff;
class XmlNode;
struct HotLine;
struct Point;
struct Transform;
struct Vector;
template <class T>
class SortedList;

using FileTicks = int64_t;  // a file's modification time in 100-ns ticks

// One sentence run: its number, a copy of its atoms and the resolver it
// left (null after an error), owned by the entry.
struct HistoryEntry {
  int number = 0;
  RAtomList atoms;
  RCLResolver* resolver = nullptr;
  // The command gave a value: without one its resolver holds only what it
  // took in (its arguments, earlier commands' values), no result.
  bool valued = true;
  ~HistoryEntry();
};

// While a recorded procedure runs: the procedure, and the resolvers its
// steps produced (owned).
struct BlockResults {
  WeakRulePtr procedure;
  Tab<RCLResolver*> resolvers;
  ~BlockResults();  // releases the resolvers and unregisters from the rule
};

class RCLWorld {
 public:
  // Builds every part (see the .cpp), then the stock atoms and the
  // procedure atoms.
  RCLWorld();
  ~RCLWorld();
  RCLWorld(const RCLWorld&) = delete;
  RCLWorld& operator=(const RCLWorld&) = delete;

  // Evaluations nested deeper than this end with an error value: a meaning
  // that reaches itself would otherwise run the thread out of stack.
  static constexpr int kEvalDepthLimit = 3100;

  // Output words of the sentence.
  void ShowAndSay(const char* text);
  void AddPossible(const char* text);  // each text at most once

  // Start-up, before the engine thread runs: the saved world when the
  // ground and house rules it was built from are unchanged, else a world
  // built again from the ground rules and the rule files (queued to run).
  // 1 when a world file was loaded. SaveLogic writes the world and the
  // user's own rules; 0.
  int StartupLogic();
  int SaveLogic();
  // The user's own rules file written from the rules of the user's
  // identity (1 when it holds them); unchanged rules are not written again.
  int SaveOwnRules();
  // After an event: a change of the rules (or a typed sentence, which may
  // change one in place) that is the first unwritten one asks for
  // SaveOwnRulesDue two seconds later, which writes it and every change
  // that came after it.
  void NoteRuleChanges(bool typed);
  void SaveOwnRulesDue();
  // An end without saving: the rules file as the last save left it, when
  // the delayed writes changed it since.
  void DropUnsavedRules();
  // After the user's own rules file ran with an error: a copy is kept
  // under a name no save replaces, and the chat says where.
  void KeepUnreadRules(const char* path);
  // The timers a world file made before timers were the user's holds
  // (maker 0), filed anew as the user's while the world is built again:
  // all but those whose action names rules of that world, whose numbers
  // go to lost.
  void TakeTimersFrom(const char* path, std::vector<int>* lost);
  // The user's own rules of the world file at path that this world holds
  // no rule of the same head and body for, each as the words of its body;
  // none when the file does not read as a world.
  std::vector<std::string> OwnRulesLackedFrom(const char* path);
  // Tells the user's rules that only the world set aside (path) holds, by
  // their words: as a note of the start, or in the chat.
  void SayOwnRulesLacked(const Str& path, bool atStart);
  // The world set aside whose rules of the user's are looked for once the
  // rules file's stand-in (its backup) has run; empty when none.
  Str lostRulesWorld;
  // Before the rules file is written: it changed by hand since it was last
  // read or written (now: what it holds, null when it was removed). The
  // changed file is kept aside, what it added is read, and the chat says
  // so.
  void TakeInHandEdit(const Str& mine, const std::string* now);
  // Runs a text of the user's own rules file (path) as start-up reads the
  // file, statement by statement; no statement of it may end Parlune.
  void ReadOwnRulesText(const std::string& text, const char* path);
  bool readingHandEdit = false;
  // After the end's save: the user folder is free for the next assistant.
  void LetGoOfUserFolder();

  // The rule world's XML file. SaveXML: 1 when written (then worldPath is
  // the path). LoadXML adds the file's rules: 1 when it was read as a rule
  // world of this build or older. LoadXTree: a new tree, or null.
  int SaveXML(const char* path);
  int LoadXML(const char* path);
  RCLXTree* LoadXTree(const XmlNode* element);

  // The stock atoms and the built-in procedures (run by the constructor).
  void Lexicon();
  void DefineProcs();

  RCLAtom* NewWord(const char* text);
  RCLAtom* NewAtom(const char* text, RCLAtom* kind);
  RCLAtom* NewString(const char* text);
  RCLAtom* NewNumber(double x);  // "%22.16le"
  RCLAtom* NewColor(int red, int green, int blue);  // packed red + green·256 + blue·65536
  RCLAtom* NewColor(int packed);  // "#%06X": the blue byte prints first
  RCLAtom* NewNameSpace(const char* name);  // "@" + name
  RCLAtom* NewFile(const char* text);
  RCLAtom* NewFolder(const char* text);
  // "HWND" + the text when "%llx" reads a non-zero handle from it, else the
  // stock null window "HWND0".
  RCLAtom* NewWindow(const char* handleHex);
  RCLAtom* NewCommand(int n);
  RCLAtom* NewStep(int n);
  RCLAtom* NewFrame(int frame);  // shares its text with the number atom
  RCLAtom* NewNonTerm(const char* name);  // "_" + name
  RCLAtom* NewTimer(int n);
  // "%04d-%02d-%02d %02d:%02d" of the date, out-of-range hours and minutes
  // rolled over; the integer slot holds the ticks of that minute.
  RCLAtom* NewDateTime(const CalendarTime& when);
  RCLAtom* NewAbsTime(int hour, int minute);
  // Vectors, points and transforms by their bracketed "%22.16le" texts,
  // and back (procs/vectors.cpp, procs/transforms.cpp).
  RCLAtom* NewVector(const Vector& v);
  Point ToPoint(RCLAtom* atom);
  RCLAtom* NewTransform(const Transform& t);
  Transform ToTransform(RCLAtom* atom);
  // With create 0 only looked up: null when absent.
  RCLAtom* FindProc(const char* name, int create);
  RCLAtom* FindPrecond(const char* name, int create);
  RCLAtom* IntoNonTerm(RCLAtom* atom);
  RCLAtom* IntoNameSpace(RCLAtom* atom);
  // The atom's name without its kind's prefix: 2 for a nonterminal (a
  // leading "_" dropped), 3 for a kind (a leading "@" dropped), else 1.
  int PlainName(RCLAtom* atom, RString& out);

  // Appends the atoms of a typed or file text to out (words lower-cased,
  // numbers, back-quoted strings, each punctuation character a word of its
  // own; "//" comments skipped); returns out's count. numbersAsTyped gets
  // the text's numbers.
  int Tokenize(const RString& text, RAtomList& out);
  // The numbers of the text tokenized last, in order, each with its
  // spelling ("2.50" where the atom reads 2.5): a hint that retypes the
  // sentence keeps what the user wrote. The atoms are compared, never read.
  std::vector<std::pair<const RCLAtom*, std::string>> numbersAsTyped;

  // The sentence loop. RunFile runs a file as one input (throughErrors
  // set, each sentence alone, read on past any that fails): null, or an error
  // value (the caller's). Respond2 rewrites the atoms by the input
  // substitutions, then runs each sentence until one ends in an error (or,
  // throughErrors set, every sentence): 1 when all ran; with nameEach, a
  // line of several sentences answers each under its own text (a typed
  // line). Perform parses and runs one sentence: its value (the caller's)
  // or null.
  RCLXTree* RunFile(const char* path, bool throughErrors = false);
  // RunFile's two readings of a file's text (name: the file's, for the
  // failures): as one input, or cut into statements that each run alone
  // (the text between its start and stop is changed). 1 when all ran.
  int RunWhole(const char* text, const std::string& name);
  // The bytes RunFile read last, as they were read.
  std::string lastRunFileText;
  int RunStatements(char* text, char* stop, const std::string& name);
  // While not negative, Respond2 counts here the sentences whose answer is
  // a rule's name instead of saying each (a rules file read back).
  int rulesReadBack = -1;
  // Where the text RunFile runs next comes from ("Line 3 of x.plu: ",
  // "In x.plu: "): Respond2 takes it at its start and puts it before the
  // error of a sentence that fails.
  std::string lineOfFile;
  int Respond2(RAtomList& atoms, bool throughErrors = false, bool nameEach = false);
  RCLXTree* Perform(const RAtomList& atoms);
  // Closes a command link that lost its connection; closes the change a
  // connected one holds open.
  void TidySession();
  // Input substitutions only (the first step of Respond2).
  void Substitute(RAtomList& atoms);
  // The sentences of an input: "." dropped between them, "?" and "!" kept
  // at their end, nothing split inside double quotes.
  static void SplitSentences(const RAtomList& atoms, Tab<RAtomList*>& out);
  // One conversation line of words ("Parlune[n]:" first during a typed
  // command), and the words joined with the spacing of answers.
  void ShowWords(const StringList& list);
  // Appends the words to `out` in time linear in their length. A line
  // past kMaxAnswerBytes is cut there (at a character's start) and ends
  // with "\u2026"; so is a list that kept no more words past its bound,
  // and one whose halt flag (when given) goes up while it is built, and the
  // answer is then false.
  static bool ReconstructWords(const StringList& list, RString& out, const std::atomic<int>* halt = nullptr);
  static constexpr int kMaxAnswerBytes = 32768;

  // Answers: the default action, saying values, showing and saying; a
  // given sentence is named ahead of its answer.
  int FinalSay(const RCLXTree* tree, int last, const RAtomList* sentence = nullptr);
  // Shows the sentence, quoted, ahead of its answer (not spoken).
  void NameTheSentence(const RAtomList& sentence);
  bool DidDefaultAction(const RCLXTree* tree);
  bool MetaSAY(const RCLXTree* tree);
  void ShowAndSayAll();

  // Text forms of rules and trees; all append to their output.
  void PrRulImp(RCLAtom* name);
  void NonTerminalWords(RCLAtom* atom, RString& out);
  void NonTerminalWords(RCLAtom* atom, RAtomList& out);
  void SimplePrintXTree(const RCLXTree* tree, RString& out, int depth);
  void MinimalPrintXTree(const RCLXTree* tree, RAtomList& out);
  void PrintContext(const RCLXTree* tree, RString& out);
  void PrintXTreeInt(const RCLXTree* tree, int depth, int hide);

  // Events: one queued event dispatched and freed; the rules whose body is
  // "process", the event's words and "event", run highest precedence
  // first.
  void ProcessHot(HotLine* event);
  void RunSimpleEvent(RCLAtom* atom);
  void RunEventFetch(const RAtomList& words, Tab<RCLRule*>& table);
  void RunEventRun(Tab<RCLRule*>& table);

  // The procedure library's hooks (procs/recording.cpp, procs/history.cpp,
  // the event words and event runs procs/eventprocs.cpp).
  int PreCheckParsedResults(const RCLXTree* tree);
  void AddCommand(int number, const RAtomList& atoms, RCLResolver* kept);
  void DoSpecialKey(int key);
  RCLXTree* RecordParse(const RCLXTree* tree);
  void EventType(int kind, RAtomList& words);
  void RunWinEvent(HotLine* event);
  void RunCtlEvent(HotLine* event);

  // Rules made in conversation: named "rule<highest + 1>", stamped, made
  // by CreatorID, filed, and under newRulesContext given a copy of it and
  // filed live or dead as it says now.
  RCLRule* NewRule(RCLAtom* head, const RAtomList& body, RCLAtom* outcome);
  // Moves a filed rule to live or dead as its context condition says now.
  void SettleLiveness(RCLRule* rule);
  int IsLive(RCLAtom* name);  // 1 when a live rule has the name's number
  // Moves every rule whose condition changed its answer; the moves are
  // decided before any is made.
  void CheckContextAll();
  // The named-colour rule nearest to the packed colour (sum of the three
  // byte differences); ties go to the older rule. Null when none.
  RCLRule* ClosestColor(int packed);
  // The current item of a category ("my" + the category's word); Set
  // returns 0 and makes nothing when the category does not exist.
  RCLAtom* GetCurrentContext(const char* category);
  int SetCurrentContext(const char* category, RCLAtom* item);
  RCLRule* GetContextDefinition(const char* unused, RCLAtom* value);
  // Equal atoms, or calls of one procedure whose children (a's count of
  // them) are equal; lists are never equal.
  int MatchExactContext(const RCLXTree* a, const RCLXTree* b);
  // The first subtree of a, depth first through calls, equal to b.
  const RCLXTree* MatchPartialContext(const RCLXTree* a, const RCLXTree* b);
  // The parser's test that a node passes one child through untouched.
  bool NoSideEffectsOtherThan(const RCLXTree* node, int kept);
  // 1 when the rule is marked "NoEval<index + 1>".
  int ShouldNotEval(const RCLRule* rule, int index);

  // The user's anonymous identity, made once and kept in the user folder;
  // never 0.
  uint64_t CreatorID();
  // The maker of a rule made now: the house's while a rules file the start
  // reads besides the user's own runs (the house, secret and tweaks files,
  // read again at every rebuild, so never saved as the user's), else the
  // user's.
  int64_t NewRulesCreator();

  // Rules written back as rule-language statements, in atoms (references
  // taken) and then in text. A reference that cannot be written is an
  // ERROR word in its place and a console line.
  void ReconstructRule(const RCLRule* rule, RAtomList& out);
  void ReconstructRHS(const RCLRule* rule, RAtomList& out, int bareWords);
  void ReconstructTail(const RCLRule* rule, RAtomList& out);
  void ReconstructAux(const RCLXTree* tree, RAtomList& out, int bareWords);
  void ReconstructAuxAtom(RCLAtom* atom, RAtomList& out);
  void ReconstructSentence(const RCLXTree* tree, RAtomList& out, int bareWords);
  void ReconstructGenAtom(RCLAtom* atom, RAtomList& out);
  // With anyKind set an atom of another kind is written as its text, else
  // as "ERRORbadTextAtom" and its text.
  void ReconstructText(const RAtomList& words, RString& out, int anyKind);
  void ReconstructText(const RCLXTree* node, RString& out);
  // Creation order, then every rule after the rules its auxiliary data
  // names; a circle is reported in pendingLines and written as it stands.
  void ReorderByDependency(Tab<RCLRule*>& rules);

  // Types and their word forms, read from the rules that state them.
  // Every walk up the parents stops at a type met before.
  int IsMetaObjectNT(RCLAtom* type);  // 1 singular, 2 plural, else 0
  RCLAtom* MetaParentNT(RCLAtom* type);
  RCLAtom* MetaSingularOf(RCLAtom* type);
  RCLAtom* MetaPluralOf(RCLAtom* type);
  // The type, its parent, the parent's parent ... each once.
  void TypeChain(RCLAtom* type, RAtomList& out);
  bool IsTypeOrAncestor(RCLAtom* type, RCLAtom* ancestor);
  bool MetaFreePass(RCLAtom* type, RCLAtom* required);
  RCLAtom* MetaInCommon(RCLAtom* a, RCLAtom* b);  // never null
  int IsNamedMetaValue(RCLAtom* type);  // 2 for named strings, 1 other values, 0 none
  // The newest rule naming the value of that kind.
  RCLRule* FindNamedMetaValue(RCLAtom* kind, double number);
  RCLRule* FindNamedMetaValue(RCLAtom* kind, const char* text);

  // Attributes and comparison. Attributes are the name atoms of their
  // "_metaattribute" rules; returned atoms carry no reference of their own.
  RCLRule* MetaGetRuleNTA(RCLAtom* type, RCLAtom* attribute, RCLAtom** definingType);
  RCLAtom* MetaCAtrNTNT(RCLAtom* type, RCLAtom* valueType);
  RCLAtom* MetaCAtrNTV(RCLAtom* type, RCLAtom* value);
  bool MetaDisAmbig(RCLAtom* type, RCLAtom* ambiguous, RCLAtom** attribute, RCLAtom** value);
  RCLAtom* FindRightMetavalue(RCLAtom* object, RCLAtom* attribute, RCLAtom* ambiguous);
  RCLAtom* MetaAmbigOfType(RCLAtom* sample, RCLAtom* ambiguous);
  RCLXTree* MetaAdjT(RCLAtom* object, RCLAtom* value);
  RCLXTree* MetaAdjC(RCLAtom* object, RCLAtom* attribute, RCLAtom* value, int kind);
  // kind 0 =, 1 ≠, 2 <, 3 ≤, 4 >, 5 ≥: a new "yes" or "no" leaf, or an
  // error leaf.
  RCLXTree* MetaCmp(RCLAtom* a, RCLAtom* b, int kind);
  bool NamedMetaAdjValuesOK(const RCLXTree* tree, RCLAtom* type);
  int MetaPossibleAttributeTypes(RCLAtom* attribute, RAtomList& out);
  void MetaAttributeName(RCLAtom* attribute, RString& out);
  // Declares the attribute of the words (the children's atoms) unless a
  // declaration exists: 1 when made now; *declaration gets the rule.
  int VerifyIsMetaAttribute(const RCLXTree* words, RCLRule** declaration);
  // All objects of a kind: the value of the newest rule whose body is
  // exactly "all" and the kind's word, run in a resolver of its own; a new
  // tree, or the error "can't find the 'all whatevers' rule".
  RCLXTree* AllWhatevers(const char* kind, RCLStuff* stuff);
  // The object's current value of the attribute, by its reading rule: a
  // new tree, null, or an error leaf.
  RCLXTree* MetaGET(RCLAtom* object, RCLAtom* attribute);
  // Sets it by the setter rule of the object's type (or the nearest
  // ancestor) for the value's type (or its nearest ancestor, or
  // "metavalue"), after the value was checked against the reader's type:
  // the setter's result, or an error leaf (procs/metaset.cpp).
  RCLXTree* MetaSETD(RCLAtom* object, RCLAtom* attribute, RCLAtom* value);

  // Rule dependencies. CheckUsageOf adds to others every live rule outside
  // set whose stored tree names a rule of set. CheckAnyMissing counts the
  // references of a tree to rules that exist nowhere (a reference to a dead
  // rule only adds to *outOfContext), and lists the live rules, by number,
  // with at least one such reference.
  void CheckUsageOf(SortedList<RCLRule*>& set, SortedList<RCLRule*>& others);
  int CheckAnyMissing(const RCLXTree* tree, int* outOfContext = nullptr);
  void CheckAnyMissing(Tab<RCLRule*>& out);
  // Parses the words of a stored tree again ("internal reparse" first) and
  // evaluates the parse in a fresh resolver scope: true with the new tree
  // in out (the caller's either way). TrialParseXTree only parses: true
  // when the words parse to something other than the not-understood or
  // ambiguity rules; nothing runs.
  bool ReparseXTree(const RCLXTree* old, RCLXTree*& out);
  bool TrialParseXTree(const RCLXTree* old);

  RCLParser* parser = nullptr;

  HotStream* eventQueue = nullptr;
  RString worldPath;
  // What start-up has to tell the user (a world put aside, a user folder
  // in use), shown in the chat once the interpreter starts.
  StringList startNotes;
  // The user folder's lock, held from start-up to the end's save (-1:
  // none). While another assistant holds it, folderShared is set and
  // nothing is saved.
  int folderLock = -1;
  bool folderShared = false;
  // Set when another user may change the user folder (or one above it):
  // nothing of it is read or saved.
  bool userFolderRefused = false;
  // The errno of the world's last failed save, said once (0: saved).
  int worldSaveFailure = 0;
  // Set while the user's own rules file runs: what it makes is the user's,
  // whatever maker its statements name.
  bool readingOwnRules = false;
  // Set while one of the other rules files the start reads runs.
  bool readingHouseRules = false;
  // The event of a rules file the start-up queued, while it runs: no
  // statement of it may end the assistant.
  const HotLine* rulesFileEvent = nullptr;
  // The rules file's delayed writes: the changes asked for and written,
  // the rule store's generation last
  // seen, whether the world ever held a rule of the user's, and the text
  // last written (or found in the file).
  int ownRulesChange = 0, ownRulesSaved = 0;
  // The timers' waits, by timer number: the start (local ticks) each was
  // taken from, the second of the elapsed clock it falls due at, so that a
  // clock set back or summer time ending moves no timer, and the UTC second
  // it was due at when taken, which a repetition by days steps on from and
  // which the wall clock is held to instead (byWall) for such a repetition:
  // a time of day is an instant, not a length.
  struct TimerWait {
    int64_t startTicks;
    double due;
    int64_t utc;
    bool byWall;
  };
  std::map<int, TimerWait> timerWaits;
  uint64_t ownRulesGeneration = 0;
  // The rule store's generation when the start was done: the same later
  // means nothing was taught or changed since.
  uint64_t startGeneration = 0;
  bool ownRulesHeld = false;
  // ownRulesWritten: ownRulesText is what the rules file held when it was
  // last read or written (ownRulesThere: there was one), so that a change
  // made by hand meanwhile is seen before the next write.
  bool ownRulesWritten = false, ownRulesThere = false;
  std::string ownRulesText;
  // The reason (errno) the last save of the rules file failed, 0 once one
  // works, and the text it could not write: the chat is told once of each.
  int ownRulesFailure = 0;
  std::string ownRulesFailedText;
  // The rules file as the last save left it (whether there was one, and
  // whether its bytes could be read to be put back), kept from the first
  // delayed write after it.
  bool rulesAtSaveKept = false, rulesAtSaveExisted = false, rulesAtSaveRead = false;
  std::string rulesAtSave;
  RCLDict* dict = nullptr;
  RuleStore* rules = nullptr;
  RCLResolver* resolver = nullptr;
  Tab<RCLResolver*> savedResolvers;
  BlockResults* blockResults = nullptr;
  QilFace* face = nullptr;
  RCLLog* log = nullptr;  // the session log, made with the world
  double rulesVersion = 0;
  FileTicks groundTime = 0, houseSTime = 0, houseUTime = 0;
  // The content marks of the files the world was built from (the ground
  // and house rules) and of the user's rules file it holds, as the world's
  // file records them ("" unknown).
  std::string groundContent, houseSContent, houseUContent, rulesContent;
  HotLine* currentEvent = nullptr;
  int lastControlId = 0;
  RString lastControlName;
  int lastMenuId = 0;
  RString lastMenuName;
  int lastWindowId = 0;
  RString lastWindowName;
  RString lastEventText;
  RString lastControlClass;
  RString lastInput;
  int commandBusy = 0;
  StringList showList;
  StringList sayList;
  // Written by the main thread at start-up and by procedures, read by the
  // windows' thread too.
  std::atomic<int> speechOn{1};
  StringList pendingLines;
  StringList possibles;
  int commandNumber = 0;
  int historyLimit = 100;
  Tab<HistoryEntry*> history;
  RCLXTree* ambiguity = nullptr;
  int recallPos = 1;
  int recallRestart = 1;
  int traceLevel = 0;
  int dumpParses = 0;
  WeakRulePtr recording;
  int recordStep = 0;
  int recordMode = 0;
  uint64_t creatorId = 0;  // 0 until CreatorID has been asked
  uint64_t savedIdentity = 0;           // the identity a loaded world was saved by, or 0
  RCLXTree* newRulesContext = nullptr;  // owned
  int axisMode = 0;
  // Cleared by the quit procedures on the engine thread, or by the main
  // thread when its loop ended otherwise; InterpreterThread runs while set.
  std::atomic<int> running{1};
  CountedSema* threadDone = nullptr;
  // Set by the user-interface thread, tested by the engine's: atomic, so
  // the engine sees it without a data race. The first call, loop, wait or
  // parse that sees it honours it (HonourHalt): clears it and ends the
  // request.
  std::atomic<int> interrupt{0};
  // Honours the halt request where a loop, wait or parse would go on: null
  // while neither the request nor an end of the running request stands,
  // else the text to stop with. Inside an evaluation the first honour ends
  // the whole request with its own why, so the loops around it stop too.
  const char* HonourHalt(const char* why);
  // Ends the running request as a whole (why: a static text): every loop,
  // wait, parse and call it still reaches stops with why. The end lasts
  // until the outermost evaluation returns; outside one there is nothing
  // left to end.
  void EndRequest(const char* why);
  const char* requestEnd = nullptr;
  // The product of the counts of the repetitions now running: the bound on
  // repetitions holds for repetitions within repetitions too.
  int64_t repeatsRunning = 1;
  int eventsCompleted = 0;
  // The nesting of evaluations now running; the request's end goes when it
  // returns to 0.
  int evalDepth = 0;
  // Set once this assistant has started the main program itself.
  int launchedMain = 0;
  // Set when the main program started this assistant (it was given the
  // main program's port): such an assistant ends with the main program.
  int startedByMain = 0;

 private:
  RCLAtom* Kind(int stockEntry);
  RCLAtom* NumberedAtom(const char* format, int n, RCLAtom* kind);
  RAtomList stockRefs;  // this world's references on its stock atoms 0-83
  RAtomList procAtoms;  // the procedures' registration references
  // IsMetaObjectNT's last answer, good while the live rules stay as they
  // are: every value a rule files asks it again for the same type. A type
  // that dies and is remade at the same place has a rule only after a new
  // one is filed.
  struct {
    const RCLAtom* type = nullptr;
    uint64_t generation = 0;
    int answer = -1;
  } metaObjectMemo;
};

// Event rules run highest precedence first (none counts 0), then oldest
// first.
bool EventRuleOrder(const RCLRule* a, const RCLRule* b);
