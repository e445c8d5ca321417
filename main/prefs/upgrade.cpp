/*
 * Applies upgrade rules to a tree of presets: each child of an instructions preset is one step,
 * whose name picks an operation and whose values hold its conditions, selection and arguments.
 * Apply runs the steps in order; RunStepOf filters a step and finds its presets, RunStep picks
 * children or values in them, and RunOperation calls the operation. The UpgradeRules object
 * carries the shared state: current step, latest matches, path, match budget and change count.
 * Operations return a small code, and the caller does the deletion or index skip it asks for.
 * Problems go to an installed hook and do not stop later steps.
 */
#include "prefs/upgrade.h"

#include <algorithm>
#include <cstring>

// pcre2.h needs the width defined before it is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "prefs/presetfile.h"
#include "prefs/wfpreset.h"

namespace {
// One hook for the whole process, shared by all UpgradeRules objects; while it has no `problem`
// function, reports are formatted and dropped.
UpgradeReportHook gReport;

// Source kind names by index (the store's SourceKindName table).
const char* KindName(int index) {
  // These texts are also what a step's "sources" filter is searched for, so changing one changes
  // which steps run.
  switch (index) {
    case -1: return "Unspecified";
    case 0: return "Built-in";
    case 1: return "Facility";
    case 2: return "User";
    case 3: return "Scene";
    default: return "Other";
  }
}

void Report(UpgradeRules* R, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(UpgradeRules* R, const char* format, ...) {
  Str text;
  va_list args;
  va_start(args, format);
  text.VPrintf(format, args);
  va_end(args);
  if (gReport.problem) gReport.problem(R, R->step, text);
}

}  // namespace

void InstallUpgradeReport(const UpgradeReportHook& hook) { gReport = hook; }

namespace {
// Typed parameters. A parameter of the wrong type (a hand-edited file)
// counts as absent and is reported.
const WFValue* Param(UpgradeRules* R, const char* name, int type) {
  // Parameters are read from R->step, not from an argument, so RunTopStep must set it before
  // anything here is called.
  const WFValue* v = R->step->FindValuePtr(name);
  if (!v) return nullptr;
  if (v->valuetype != type) {
    Report(R, "Parameter %s has the wrong type", name);
    return nullptr;
  }
  return v;
}

// On false `out` keeps its old content, as it does in ParamNum; ParamCount relies on this for its
// default.
bool ParamStr(UpgradeRules* R, const char* name, Str* out) {
  const WFValue* v = Param(R, name, WFVT_str);
  if (!v) return false;
  out->Set(v->Text());
  return true;
}

bool ParamNum(UpgradeRules* R, const char* name, double* out) {
  const WFValue* v = Param(R, name, WFVT_dbl);
  if (!v) return false;
  *out = v->dval;
  return true;
}

// Number of items to copy, move or delete. Absent or of the wrong type gives 1; a negative number
// or NaN gives 0, as the negated test catches both. The cap at 1,000,000 keeps the cast and later
// sums with an index within int: 5e12 becomes 1000000.
int ParamCount(UpgradeRules* R) {
  double d = 1;
  ParamNum(R, "argument_count", &d);
  d = NearInt(d);
  if (!(d >= 0)) return 0;
  return d > 1e6 ? 1000000 : static_cast<int>(d);
}

// Patterns and texts are bounded before the matcher sees them (names and
// values of a user's presets may be pages of letters), and the matcher's
// work on each text is bounded too: a backtracking engine takes exponential
// time on patterns such as "(a|a)*c" (36.7 s for a 30-letter name, doubling
// per letter). Longer patterns and texts, and a match that would take more
// steps, are refused, reported, and match nothing.
constexpr size_t kMaxPatternBytes = 1024;
constexpr size_t kMaxSubjectBytes = 1024;
constexpr uint32_t kMaxMatchSteps = 1000000;
// What one step may spend on matches that run out, in all: four runaway
// matches, about 30 ms here. Past it the step's further matches are refused
// unrun, so 1,000 presets named for a backtracking pattern cost a step 30 ms
// and one report, not 8 s and 1,000.
constexpr uint64_t kMaxStepMatchSteps = 4ull * kMaxMatchSteps;
// PCRE2 takes this limit in KiB, so 16 << 10 is 16 MiB.
constexpr uint32_t kMaxMatchHeapKiB = 16 << 10;

}  // namespace

// A compiled pattern: PCRE2 with the options that make it read ECMAScript's
// grammar ("\u" escapes, "[]" and "[^]", unset back references matching
// nothing, "$" only at the end, "." matching neither CR nor LF), on the
// text's bytes as they are.
class UpgradePattern {
 public:
  explicit UpgradePattern(pcre2_code_8* code) : code(code) {}
  ~UpgradePattern() { pcre2_code_free_8(code); }
  // The object owns the compiled code, and a copy would free it a second time.
  UpgradePattern(const UpgradePattern&) = delete;
  UpgradePattern& operator=(const UpgradePattern&) = delete;

  // 1 when the whole text matches (`groups`, when given, receives group 0,
  // the whole text, then each group, empty when it took no part), 0 when it
  // does not, -1 when the step budget ran out, -2 for another failure.
  int Match(const std::string& text, std::vector<std::string>* groups, uint32_t maxSteps) const {
    // Frees both objects on every return below. The PCRE2 free functions accept null, so a
    // half-failed creation is covered too.
    struct Held {
      pcre2_match_data_8* data;
      pcre2_match_context_8* context;
      ~Held() {
        pcre2_match_data_free_8(data);
        pcre2_match_context_free_8(context);
      }
    } held{pcre2_match_data_create_from_pattern_8(code, nullptr), pcre2_match_context_create_8(nullptr)};
    if (!held.data || !held.context) return -2;
    pcre2_set_match_limit_8(held.context, maxSteps);
    pcre2_set_depth_limit_8(held.context, maxSteps);
    pcre2_set_heap_limit_8(held.context, kMaxMatchHeapKiB);
    // The two anchor options make it a whole-text match even where the "^" and "$" added by
    // Compile do not reach: "a|b" is compiled as "^a|b$", whose first branch alone would accept
    // "ax".
    const int rc = pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(text.data()), text.size(), 0,
                                 PCRE2_ANCHORED | PCRE2_ENDANCHORED, held.data, held.context);
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) return -1;
    if (rc < 0) return -2;
    if (groups) {
      uint32_t captures = 0;
      pcre2_pattern_info_8(code, PCRE2_INFO_CAPTURECOUNT, &captures);
      const PCRE2_SIZE* at = pcre2_get_ovector_pointer_8(held.data);
      const uint32_t pairs = pcre2_get_ovector_count_8(held.data);
      groups->clear();
      // Always gives captures + 1 entries, so a template can tell how many groups the pattern has.
      // rc is one more than the highest group that was set: "(a)|(b)" on "a" returns 2, so group 2
      // is filled as empty without reading its offsets.
      for (uint32_t i = 0; i <= captures; ++i) {
        const bool set = i < pairs && i < static_cast<uint32_t>(rc) && at[2 * i] != PCRE2_UNSET;
        groups->push_back(set ? text.substr(at[2 * i], at[2 * i + 1] - at[2 * i]) : std::string());
      }
    }
    return 1;
  }

 private:
  pcre2_code_8* code;
};

namespace {

// "^" + text + "$"; null (reported) when the text is not a valid pattern.
std::unique_ptr<UpgradePattern> Compile(UpgradeRules* R, const char* text) {
  if (std::strlen(text) > kMaxPatternBytes) {
    Report(R, "Regular expression of %zu bytes is longer than %zu: %.40s...", std::strlen(text),
           kMaxPatternBytes, text);
    return nullptr;
  }
  const std::string wrapped = std::string("^") + text + "$";
  pcre2_compile_context_8* context = pcre2_compile_context_create_8(nullptr);
  // Without a context nothing is compiled, and the pattern takes the same path as an invalid one.
  if (context) pcre2_set_newline_8(context, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code_8* code = context ? pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(wrapped.data()), wrapped.size(),
                                                 PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                                                     PCRE2_DOLLAR_ENDONLY,
                                                 &error, &offset, context)
                               : nullptr;
  pcre2_compile_context_free_8(context);
  if (!code) {
    Report(R, "Invalid regular expression %s", text);
    return nullptr;
  }
  return std::make_unique<UpgradePattern>(code);
}

// Counts the refusal and keeps the first 40 bytes of the first text only; ReportRefusedMatches
// turns both into one report.
void RefuseMatch(UpgradeRules* R, const std::string& text) {
  if (R->refusedMatches++ == 0) R->firstRefused = text.substr(0, 40);
}

// One report for the step's refused matches, when it ends.
void ReportRefusedMatches(UpgradeRules* R) {
  if (R->refusedMatches == 1)
    Report(R, "Matching %s took more than %u steps, the most a match may take: no match", R->firstRefused.c_str(),
           kMaxMatchSteps);
  else if (R->refusedMatches > 1)
    Report(R, "Matching %s took more than %u steps, the most a match may take: it and %d more texts match nothing",
           R->firstRefused.c_str(), kMaxMatchSteps, R->refusedMatches - 1);
  // Reset here so that the next step starts its own count.
  R->refusedMatches = 0;
  R->firstRefused.clear();
}

// Whole-text match; `out` (may be null) receives the groups when it matches.
// A text too long to match does not match, reported; nor does one that would
// take the matcher more steps than its budget, or one met after the step
// spent its budget, told once when the step ends.
bool Matches(UpgradeRules* R, const UpgradePattern& re, const char* subject, UpgradeMatch* out) {
  std::string s(subject ? subject : "");
  if (s.size() > kMaxSubjectBytes) {
    Report(R, "A text of %zu bytes is longer than %zu to match: %.40s...", s.size(), kMaxSubjectBytes, s.c_str());
    return false;
  }
  if (R->matchStepsLeft == 0) {
    RefuseMatch(R, s);
    return false;
  }
  // Only a match that runs out is charged, and with all it was allowed: four of them take the
  // budget from 4,000,000 to 0, after which the test above refuses the rest. Matches that end in
  // time cost nothing, however many there are.
  const uint32_t steps = static_cast<uint32_t>(std::min<uint64_t>(kMaxMatchSteps, R->matchStepsLeft));
  std::vector<std::string> groups;
  const int matched = re.Match(s, out ? &groups : nullptr, steps);
  if (matched == -1) {
    R->matchStepsLeft -= steps;
    RefuseMatch(R, s);
  } else if (matched < 0) {
    Report(R, "The matcher failed on %.40s: no match", s.c_str());
  }
  // `out` is written on success alone, so after a failed match it still holds the groups of an
  // earlier one.
  if (matched == 1 && out) out->groups = std::move(groups);
  return matched == 1;
}

// The preset at a path of names below `root` (each name: the first child of
// that name); null when a name is missing.
WFPreset* FindBelow(WFPreset* root, const char* pathText) {
  WFPPath path;
  path.Parse(pathText);
  WFPreset* p = root;
  // Stops at the first missing name. A path with no names gives `root` itself.
  for (int i = 0; i < path.Count() && p; ++i) {
    int k = p->FindChildIndexByName(path[i]);
    p = k >= 0 ? p->children[k] : nullptr;
  }
  return p;
}

// The value operations take their arguments from the values of the step's first child, since the
// step's own values are its parameters. Null when the step has no child.
WFPreset* FirstChild(WFPreset* step) { return step->ChildCount() ? step->children[0] : nullptr; }

// Values equal for ModifyValues.
bool SameValue(const WFValue* a, const WFValue* b) {
  // No conversion between types: a number 1 and an integer 1 differ.
  if (a->valuetype != b->valuetype) return false;
  switch (a->valuetype) {
    case WFVT_null: return true;
    case WFVT_str:
    case WFVT_json: return std::strcmp(a->Text(), b->Text()) == 0;
    case WFVT_i64:
    case WFVT_hwnd: return a->ival == b->ival;
    case WFVT_dbl:
    case WFVT_rgb: return a->dval == b->dval;
    default: break;
  }
  // The remaining known types are arrays of numbers, compared element by element. One NaN makes
  // two arrays unequal.
  int n = WFValueArrayLength(a->valuetype);
  if (n == 0) return false;  // missing never equals, nor unknown types
  const double* x = a->Array();
  const double* y = b->Array();
  if (!x || !y) return false;
  for (int i = 0; i < n; ++i)
    if (!(x[i] == y[i])) return false;
  return true;
}

// Text arguments. False (reported) when there is none.
bool TextArg(UpgradeRules* R, const UpgradeMatch& match, bool needsMatch, Str* out) {
  Str templ;
  // A literal wins over a pattern when a step has both, and is used as written, "$1" included.
  if (ParamStr(R, "argument_literal", out)) return true;
  if (ParamStr(R, "argument_pattern", &templ)) {
    // Preset arguments insist on a match. Item arguments do not, since a step that selects by
    // index, name or type has no item match; its template is then filled from an empty one.
    if (needsMatch && match.IsEmpty()) {
      Report(R, "No pattern match to fill argument_pattern");
      return false;
    }
    FillTemplate(templ, match, out);
    return true;
  }
  Report(R, "No preset argument");
  return false;
}

bool PresetArg(UpgradeRules* R, Str* out) {
  // A global_literal step has no global match to fill a template from.
  return TextArg(R, R->globalMatch, true, out);
}
bool ItemArg(UpgradeRules* R, Str* out) { return TextArg(R, R->itemMatch, false, out); }

// The destination of copy and move operations; null (reported) when none.
WFPreset* Destination(UpgradeRules* R) {
  Str text;
  if (!ParamStr(R, "global_destination", &text)) {
    Report(R, "No destination specification");
    return nullptr;
  }
  // The pattern exists only during a global_pattern walk. For a global_literal step the
  // destination is taken as written, with no "$" replaced.
  if (R->globalPattern) {
    Str filled;
    FillTemplate(text, R->globalMatch, &filled);
    text = filled;
  }
  // The path starts at the target of the whole run, not at the preset the step is working on.
  WFPreset* d = FindBelow(R->target, text);
  if (!d) Report(R, "No destination %s", text.Text());
  return d;
}

using OpFn = int (*)(UpgradeRules*, WFPreset* step, WFPreset* t, int* index);

// Operations that need a selected child or value report its absence.
bool NeedsChild(UpgradeRules* R, WFPreset* t, int index, const char* op) {
  // An operation run without a selection gets index -1, which fails here and is reported rather
  // than used.
  if (index >= 0 && index < t->ChildCount()) return true;
  Report(R, "No child specification for %s", op);
  return false;
}
bool NeedsValue(UpgradeRules* R, WFPreset* t, int index, const char* op) {
  if (index >= 0 && index < t->ValueCount()) return true;
  Report(R, "No value specification for %s", op);
  return false;
}

int OpRenamePreset(UpgradeRules* R, WFPreset*, WFPreset* t, int*) {
  Str arg;
  if (PresetArg(R, &arg)) t->SetName(arg);
  ++R->changes;
  return 0;
}
int OpChangePresetType(UpgradeRules* R, WFPreset*, WFPreset* t, int*) {
  Str arg;
  if (PresetArg(R, &arg)) t->SetType(arg);
  ++R->changes;
  return 0;
}
int OpSetDescription(UpgradeRules* R, WFPreset*, WFPreset* t, int*) {
  Str arg;
  if (PresetArg(R, &arg)) t->SetDescription(arg);
  ++R->changes;
  return 0;
}

// Inserts copies, since the same step may run on many presets. `index` goes in as the selected
// child and comes out as the number inserted, which RunLoop uses to step over them.
int InsertPresets(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index, int after, const char* op) {
  if (!NeedsChild(R, t, *index, op)) return 0;
  // With index 2 and three presets, "before" fills 2, 3 and 4 and pushes the selected child to 5;
  // "after" fills 3, 4 and 5. Either way the next child to look at is 6.
  int at = *index + after;
  int n = step->ChildCount();
  for (int i = 0; i < n; ++i) t->InsertChild(step->children[i]->Copy(1), at + i);
  ++R->changes;
  *index = n;
  return after ? 5 : 4;
}
int OpInsertPresetsBefore(UpgradeRules* R, WFPreset* s, WFPreset* t, int* i) {
  return InsertPresets(R, s, t, i, 0, "InsertPresetsBefore");
}
int OpInsertPresetsAfter(UpgradeRules* R, WFPreset* s, WFPreset* t, int* i) {
  return InsertPresets(R, s, t, i, 1, "InsertPresetsAfter");
}

int OpReplacePresets(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index) {
  if (!NeedsChild(R, t, *index, "ReplacePresets")) return 0;
  // Replaces as many children as the step has, starting at the selected one, and stops at the end
  // of the list: three presets at index 3 of four children replace just one.
  for (int i = 0; i < step->ChildCount() && *index + i < t->ChildCount(); ++i)
    t->ReplaceChild(*index + i, step->children[i]->Copy(1));
  ++R->changes;
  return 0;
}

int OpAppendPresets(UpgradeRules* R, WFPreset* step, WFPreset* t, int*) {
  for (int i = 0; i < step->ChildCount(); ++i) t->InsertChild(step->children[i]->Copy(1), -1);
  ++R->changes;
  return 0;
}

int OpDeletePresets(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsChild(R, t, *index, "DeletePresets")) return 0;
  // Deletes nothing itself: code 3 asks the caller to remove `*index` items from the selected one
  // on, so the loop over the children keeps its place.
  ++R->changes;
  *index = ParamCount(R);
  return 3;
}

// Copies children index .. index+count-1 to the destination; -1 without one.
int CopyChildren(UpgradeRules* R, WFPreset* t, int index, WFPreset** dest) {
  *dest = Destination(R);
  if (!*dest) return -1;
  int count = ParamCount(R);
  Tab<WFPreset*> copies;
  // All copies are made before the first is inserted. The destination may be `t` itself, and
  // inserting inside this loop would raise ChildCount() and copy the copies.
  for (int i = index; i < index + count && i < t->ChildCount(); ++i) copies.Add(t->children[i]->Copy(1));
  for (WFPreset* c : copies) (*dest)->InsertChild(c, -1);
  ++R->changes;
  return copies.Count();
}

int OpCopyPreset(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsChild(R, t, *index, "CopyPreset")) return 0;
  WFPreset* dest;
  if (CopyChildren(R, t, *index, &dest) < 0) return 0;
  // Code 1 ends the selection loop: the copies were appended to the list being walked, and going
  // on would select them in turn.
  return dest == t ? 1 : 0;
}

int OpMovePreset(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsChild(R, t, *index, "MovePreset")) return 0;
  WFPreset* dest;
  // The number really copied, which may be less than argument_count near the end of the list; only
  // that many are removed.
  int n = CopyChildren(R, t, *index, &dest);
  if (n < 0) return 0;
  if (dest == t) {
    // The copies stand at the end, so deleting at the old index removes the originals: A B C with
    // A selected becomes A B C A, then B C A.
    for (int i = 0; i < n; ++i) t->DeleteChild(*index);
    return 1;
  }
  *index = n;
  return 3;
}

int OpRenameValue(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "RenameValue")) return 0;
  Str arg;
  if (ItemArg(R, &arg)) {
    // Renames a clone and swaps it in through ReplaceValue, instead of changing the stored value
    // in place as SetTooltip does.
    WFValue* v = WFValue::Clone(*t->values[*index]);
    v->SetName(arg);
    t->ReplaceValue(*index, v);
  }
  ++R->changes;
  return 0;
}

int OpSetTooltip(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "SetTooltip")) return 0;
  Str arg;
  if (ItemArg(R, &arg)) t->values[*index]->SetTooltip(arg);  // in place, no undo record
  ++R->changes;
  return 0;
}

// The counterpart of InsertPresets for values, with the same index rule and codes. Without a child
// in the step, n is 0 and nothing is inserted.
int InsertValues(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index, int after, const char* op) {
  if (!NeedsValue(R, t, *index, op)) return 0;
  WFPreset* src = FirstChild(step);
  int n = src ? src->ValueCount() : 0;
  for (int i = 0; i < n; ++i) t->InsertValue(*index + after + i, WFValue::Clone(*src->values[i]));
  ++R->changes;
  *index = n;
  return after ? 5 : 4;
}
int OpInsertValuesBefore(UpgradeRules* R, WFPreset* s, WFPreset* t, int* i) {
  return InsertValues(R, s, t, i, 0, "InsertValuesBefore");
}
int OpInsertValuesAfter(UpgradeRules* R, WFPreset* s, WFPreset* t, int* i) {
  return InsertValues(R, s, t, i, 1, "InsertValuesAfter");
}

int OpReplaceValues(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "ReplaceValues")) return 0;
  WFPreset* src = FirstChild(step);
  for (int i = 0; src && i < src->ValueCount() && *index + i < t->ValueCount(); ++i)
    t->ReplaceValue(*index + i, WFValue::Clone(*src->values[i]));
  ++R->changes;
  return 0;
}

// The arguments are pairs of old and new value. An odd number is reported and changes nothing, as
// the pairs could not be told apart.
int OpModifyValues(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "ModifyValues")) return 0;
  WFPreset* src = FirstChild(step);
  int n = src ? src->ValueCount() : 0;
  if (n % 2) {
    Report(R, "ModifyValues should have an even number of arguments");
    return 0;
  }
  for (int i = 0; i < n; i += 2) {
    if (!SameValue(t->values[*index], src->values[i])) continue;
    t->ReplaceValue(*index, WFValue::Clone(*src->values[i + 1]));
    ++R->changes;
    // Only the first fitting pair applies. With the pairs 1 to 2 and 2 to 3, a value of 1 becomes
    // 2 and is not carried on to 3.
    break;
  }
  return 0;
}

int OpModifyStrValues(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "ModifyStrValues")) return 0;
  WFPreset* src = FirstChild(step);
  int n = src ? src->ValueCount() : 0;
  if (n % 2) {
    Report(R, "ModifyStrValues should have an even number of arguments");
    return 0;
  }
  const WFValue* v = t->values[*index];
  // Values of other types are passed over without a report, so a pattern may select a mix of them.
  if (v->valuetype != WFVT_str) return 0;
  for (int i = 0; i < n; i += 2) {
    const WFValue* pattern = src->values[i];
    const WFValue* templ = src->values[i + 1];
    if (pattern->valuetype != WFVT_str || templ->valuetype != WFVT_str) {
      Report(R, "ModifyStrValues pair %d is not a pair of strings", i / 2 + 1);
      // A bad pair is skipped and the later ones are still tried. The report counts pairs from 1:
      // i = 4 is pair 3.
      continue;
    }
    std::unique_ptr<UpgradePattern> re = Compile(R, pattern->Text());
    UpgradeMatch m;
    if (!re || !Matches(R, *re, v->Text(), &m)) continue;
    Str filled;
    FillTemplate(templ->Text(), m, &filled);
    // The new value keeps the old name. `v` is not read again after the replacement, because the
    // loop ends here.
    t->ReplaceValue(*index, WFValue::NewStr(v->name, filled));
    ++R->changes;
    break;
  }
  return 0;
}

int OpAppendValues(UpgradeRules* R, WFPreset* step, WFPreset* t, int*) {
  WFPreset* src = FirstChild(step);
  for (int i = 0; src && i < src->ValueCount(); ++i) t->AppendValue(WFValue::Clone(*src->values[i]));
  ++R->changes;
  return 0;
}

int OpDeleteValue(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "DeleteValue")) return 0;
  ++R->changes;
  *index = ParamCount(R);
  return 3;
}

// As CopyChildren: the copies are complete before the first is appended, in case the destination
// is the preset being read.
int CopyValues(UpgradeRules* R, WFPreset* t, int index, WFPreset** dest) {
  *dest = Destination(R);
  if (!*dest) return -1;
  int count = ParamCount(R);
  Tab<WFValue*> copies;
  for (int i = index; i < index + count && i < t->ValueCount(); ++i) copies.Add(WFValue::Clone(*t->values[i]));
  for (WFValue* c : copies) (*dest)->AppendValue(c);
  ++R->changes;
  return copies.Count();
}

int OpCopyValue(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "CopyValue")) return 0;
  WFPreset* dest;
  if (CopyValues(R, t, *index, &dest) < 0) return 0;
  return dest == t ? 1 : 0;
}

int OpMoveValue(UpgradeRules* R, WFPreset*, WFPreset* t, int* index) {
  if (!NeedsValue(R, t, *index, "MoveValue")) return 0;
  WFPreset* dest;
  int n = CopyValues(R, t, *index, &dest);
  if (n < 0) return 0;
  // Moving within one preset sends the values to its end; code 1 then keeps the loop from
  // selecting them again.
  if (dest == t) {
    for (int i = 0; i < n; ++i) t->DeleteValue(*index);
    return 1;
  }
  *index = n;
  return 3;
}

// Ties a step's name, with "WFOP_" put before it, to its function. A new operation needs an entry
// here to be found.
struct OpEntry {
  const char* name;
  OpFn fn;
};
const OpEntry kOps[] = {
    {"WFOP_RenamePreset", OpRenamePreset},
    {"WFOP_ChangePresetType", OpChangePresetType},
    {"WFOP_SetDescription", OpSetDescription},
    {"WFOP_InsertPresetsBefore", OpInsertPresetsBefore},
    {"WFOP_InsertPresetsAfter", OpInsertPresetsAfter},
    {"WFOP_ReplacePresets", OpReplacePresets},
    {"WFOP_AppendPresets", OpAppendPresets},
    {"WFOP_DeletePresets", OpDeletePresets},
    {"WFOP_CopyPreset", OpCopyPreset},
    {"WFOP_MovePreset", OpMovePreset},
    {"WFOP_RenameValue", OpRenameValue},
    {"WFOP_SetTooltip", OpSetTooltip},
    {"WFOP_InsertValuesBefore", OpInsertValuesBefore},
    {"WFOP_InsertValuesAfter", OpInsertValuesAfter},
    {"WFOP_ReplaceValues", OpReplaceValues},
    {"WFOP_ModifyValues", OpModifyValues},
    {"WFOP_ModifyStrValues", OpModifyStrValues},
    {"WFOP_AppendValues", OpAppendValues},
    {"WFOP_DeleteValue", OpDeleteValue},
    {"WFOP_CopyValue", OpCopyValue},
    {"WFOP_MoveValue", OpMoveValue},
};

// The codes: 0 goes on to the next item, 1 and 2 end the selection loop, 3 asks for `*index` items
// to be deleted, 4 and 5 say that `*index` items were inserted before or after the selected one. A
// step with an empty name does nothing, without a report.
int RunOperation(UpgradeRules* R, WFPreset* step, WFPreset* t, int* index) {
  if (step->name.IsEmpty()) return 0;
  Str opName("WFOP_");
  opName.AppendStr(step->name);
  for (const OpEntry& e : kOps)
    if (opName == e.name) return e.fn(R, step, t, index);
  Report(R, "Couldn't find operation %s for step %s\n", opName.Text(), step->name.Text());
  return 0;
}

// Conditions, in the order of the step's values. False: the step does
// nothing on `t`.
bool ConditionsHold(UpgradeRules* R, WFPreset* step, WFPreset* t) {
  // Goes through all the values instead of looking names up, so a condition may stand more than
  // once, and all must hold. Values with other names are parameters and are passed over.
  for (const WFValue* v : step->values) {
    const char* n = v->name ? v->name : "";
    bool isType = std::strcmp(n, "is_type") == 0;
    bool noChild = std::strcmp(n, "no_child") == 0, hasChild = std::strcmp(n, "has_child") == 0;
    bool noValue = std::strcmp(n, "no_value") == 0, hasValue = std::strcmp(n, "has_value") == 0;
    if (!(isType || noChild || hasChild || noValue || hasValue)) continue;
    if (v->valuetype != WFVT_str) {
      Report(R, "Condition %s is not a string", n);
      return false;
    }
    std::unique_ptr<UpgradePattern> re = Compile(R, v->Text());
    // A condition that cannot be read keeps the step from running, rather than being ignored.
    if (!re) return false;
    if (isType) {
      if (!Matches(R, *re, t->type, nullptr)) return false;
      continue;
    }
    // Looks for one fitting name and stops there. For a preset without children `any` stays false,
    // so no_child holds and has_child fails.
    bool any = false;
    if (noChild || hasChild)
      for (int i = 0; i < t->ChildCount() && !any; ++i) any = Matches(R, *re, t->children[i]->name, nullptr);
    else
      for (int i = 0; i < t->ValueCount() && !any; ++i) any = Matches(R, *re, t->values[i]->name, nullptr);
    // "has_" requires a match, "no_" forbids one.
    if ((noChild || noValue) ? any : !any) return false;
  }
  return true;
}

enum class Items { kChildren, kValues };

int ItemCount(WFPreset* t, Items kind) { return kind == Items::kChildren ? t->ChildCount() : t->ValueCount(); }

void DeleteItems(WFPreset* t, Items kind, int at, int count) {
  // Deletes at the same index each time, as the next item moves into the gap. A count past the end
  // stops at the last item: 5 at index 2 of four items deletes two.
  for (int k = 0; k < count && at < ItemCount(t, kind); ++k) {
    if (kind == Items::kChildren) t->DeleteChild(at);
    else t->DeleteValue(at);
  }
}

// One selected item by index.
void RunOnIndex(UpgradeRules* R, WFPreset* step, WFPreset* t, Items kind, int index) {
  int arg = index;
  // With one item there is no loop to steer, so only code 3 matters. `arg` enters the operation as
  // the index and returns as the count, which is why `index` is kept apart.
  if (RunOperation(R, step, t, &arg) == 3) DeleteItems(t, kind, index, arg);
}

// The looping selections: `selects` tests item i (and may set the item match).
template <typename Pred>
void RunLoop(UpgradeRules* R, WFPreset* step, WFPreset* t, Items kind, Pred selects) {
  int i = 0;
  // The count is read anew on each pass, because operations add and remove items.
  while (i < ItemCount(t, kind)) {
    if (!selects(i)) {
      ++i;
      continue;
    }
    int arg = i;
    int r = RunOperation(R, step, t, &arg);
    if (r == 1 || r == 2) return;
    if (r == 4 || r == 5) {
      // Steps over the inserted items and the selected one, so that inserted items which fit the
      // selection do not trigger further inserts without end.
      i += arg + 1;
    } else if (r == 3) {
      int before = ItemCount(t, kind);
      DeleteItems(t, kind, i, arg);
      // An argument_count of 0 deletes nothing, and the same item would be selected forever. After
      // a real deletion `i` stays, as the next item has moved there.
      if (ItemCount(t, kind) == before) ++i;  // nothing deleted: do not spin
    } else {
      ++i;
    }
  }
}

// Runs one step on preset `t`; the result is that of an unselective
// operation (0 for the selections).
int RunStep(UpgradeRules* R, WFPreset* step, WFPreset* t) {
  if (!ConditionsHold(R, step, t)) return 0;
  double num;
  Str text;
  // The selectors are tried in a fixed order and the first one present decides; later ones are
  // ignored. One of the wrong type ends the step instead of falling through, since the operation
  // would then run without a selection.
  if (step->FindValue("child_index") >= 0) {
    if (!ParamNum(R, "child_index", &num)) return 0;
    // Held within ±1e9 so that a huge number fits an int: 5e12 becomes 1000000000, which the range
    // check below then reports.
    int idx = static_cast<int>(NearInt(num > 1e9 ? 1e9 : num < -1e9 ? -1e9 : num));
    if (idx < 0 || idx >= t->ChildCount()) Report(R, "Literal index %d out of range for child %s", idx, t->name.Text());
    else RunOnIndex(R, step, t, Items::kChildren, idx);
    return 0;
  }
  if (step->FindValue("child_literal") >= 0) {
    if (!ParamStr(R, "child_literal", &text)) return 0;
    int idx = t->FindChildIndexByName(text);
    if (idx < 0) Report(R, "Couldn't find child named %s", t->name.Text());
    else RunOnIndex(R, step, t, Items::kChildren, idx);
    return 0;
  }
  if (step->FindValue("child_type") >= 0) {
    if (!ParamStr(R, "child_type", &text)) return 0;
    RunLoop(R, step, t, Items::kChildren, [&](int i) { return t->children[i]->type == text.Text(); });
    return 0;
  }
  if (step->FindValue("child_pattern") >= 0) {
    if (!ParamStr(R, "child_pattern", &text)) return 0;
    std::unique_ptr<UpgradePattern> re = Compile(R, text);
    if (!re) return 0;
    // The match fills R->itemMatch just before the operation runs, so "$1" in an argument_pattern
    // refers to the item at hand.
    RunLoop(R, step, t, Items::kChildren, [&](int i) { return Matches(R, *re, t->children[i]->name, &R->itemMatch); });
    return 0;
  }
  if (step->FindValue("value_index") >= 0) {
    if (!ParamNum(R, "value_index", &num)) return 0;
    int idx = static_cast<int>(NearInt(num > 1e9 ? 1e9 : num < -1e9 ? -1e9 : num));
    if (idx < 0 || idx >= t->ValueCount()) Report(R, "Literal index %d out of range for value %s", idx, t->name.Text());
    else RunOnIndex(R, step, t, Items::kValues, idx);
    return 0;
  }
  if (step->FindValue("value_literal") >= 0) {
    if (!ParamStr(R, "value_literal", &text)) return 0;
    int idx = t->FindValue(text);
    if (idx < 0) Report(R, "Couldn't find value named %s", t->name.Text());
    else RunOnIndex(R, step, t, Items::kValues, idx);
    return 0;
  }
  if (step->FindValue("value_pattern") >= 0) {
    if (!ParamStr(R, "value_pattern", &text)) return 0;
    std::unique_ptr<UpgradePattern> re = Compile(R, text);
    if (!re) return 0;
    RunLoop(R, step, t, Items::kValues, [&](int i) { return Matches(R, *re, t->values[i]->name, &R->itemMatch); });
    return 0;
  }
  // No selector: the operation works on the preset as a whole, and -1 marks that no item is
  // selected.
  int arg = -1;
  return RunOperation(R, step, t, &arg);
}

// Every preset below `p` after its children, then `p`.
int Walk(UpgradeRules* R, WFPreset* step, WFPreset* p) {
  // The path is taken before the children are visited. Each return below must pop what is pushed
  // here, or the siblings would get wrong paths.
  R->pathStack.Push(p->name);
  Str pathText;
  R->pathStack.ToString(&pathText);
  if (pathText == "Update Instructions") {
    // This preset is left out with everything below it, whatever the pattern says.
    R->pathStack.Pop();
    return 0;
  }
  for (int i = 0; i < p->ChildCount();) {
    int r = Walk(R, step, p->children[i]);
    // Deletion is left to the parent's loop, which holds the index. `i` stays, because the next
    // sibling has moved into its place.
    if (r == 3) {
      p->DeleteChild(i);
      continue;
    }
    if (r == 1) break;
    if (r == 2) {
      R->pathStack.Pop();
      return 2;
    }
    ++i;
  }
  int result = 0;
  // Matched after the children, whose own matches overwrite R->globalMatch; the groups seen by
  // RunStep are thus those of `p`. As a preset is renamed only after its children were visited,
  // they were matched under its old name.
  if (Matches(R, *R->globalPattern, pathText, &R->globalMatch)) result = RunStep(R, step, p);
  R->pathStack.Pop();
  return result;
}

void DeleteFromParent(UpgradeRules* R, WFPreset* p) {
  if (!p->parent) {
    Report(R, "Preset has no parent?");
    return;
  }
  p->parent->RemoveChildPtr(p);
}

void RunStepOf(UpgradeRules* R, WFPreset* step);

void RunTopStep(UpgradeRules* R, WFPreset* step) {
  R->step = step;
  // Each step gets a fresh budget, so one costly pattern does not take matches away from the steps
  // after it.
  R->matchStepsLeft = kMaxStepMatchSteps;
  RunStepOf(R, step);
  // Runs after RunStepOf however that returned, so a step that ended early still reports its
  // refused matches.
  ReportRefusedMatches(R);
}

void RunStepOf(UpgradeRules* R, WFPreset* step) {
  double before;
  // Tells a missing version, reported here, from one of the wrong type, which ParamNum reports
  // itself.
  if (step->FindValue("versionsBefore") < 0) {
    Report(R, "Upgrade instruction with no version");
    return;
  }
  if (!ParamNum(R, "versionsBefore", &before)) return;
  if (!(before < kPresetVersion) || R->version < before) return;
  Str filter;
  // The filter is searched for the source kind as a substring, so "User Scene" admits both kinds.
  // An absent or empty filter admits all.
  if (ParamStr(R, "sources", &filter) && !filter.IsEmpty() && !std::strstr(filter, R->sourceKind)) return;
  if (ParamStr(R, "platforms", &filter) && !filter.IsEmpty() && !std::strstr(filter, R->platform)) return;
  Str where;
  if (step->FindValue("global_literal") >= 0) {
    if (!ParamStr(R, "global_literal", &where)) return;
    WFPreset* found = FindBelow(R->target, where);
    if (!found) {
      Report(R, "Couldn't find literal preset (/%s)%s", R->sourceKind.Text(), where.Text());
      return;
    }
    // Groups left by an earlier step must not fill this one's templates.
    R->itemMatch.groups.clear();
    if (RunStep(R, step, found) == 3) DeleteFromParent(R, found);
    return;
  }
  if (step->FindValue("global_pattern") >= 0) {
    if (!ParamStr(R, "global_pattern", &where)) return;
    R->globalPattern = Compile(R, where);
    if (!R->globalPattern) return;
    R->pathStack.Clear();
    R->itemMatch.groups.clear();
    if (Walk(R, step, R->target) == 3) DeleteFromParent(R, R->target);
    // Dropping the pattern tells Destination that there is no global match any more, and clearing
    // the groups makes PresetArg report a template in a later global_literal step instead of
    // filling it with old text.
    R->globalPattern.reset();
    R->globalMatch.groups.clear();
    return;
  }
  // Nothing to work on: reported, never run against nothing.
  Report(R, "Upgrade instruction with no global_literal or global_pattern");
}
}  // namespace

UpgradeRules::UpgradeRules() : platform("macOS") {}
// Defined here because deleting the held UpgradePattern needs its complete type.
UpgradeRules::~UpgradeRules() = default;

// Returns the number of changes, or -1 when there is no target or no instructions. `changes` is
// not reset here, so a second call on the same object returns the sum of both.
int UpgradeRules::Apply(WFPreset* targetPreset, int index, WFPreset* rules, double fileVersion) {
  target = targetPreset;
  sourceIndex = index;
  sourceKind = KindName(index);
  version = fileVersion;
  instructions = rules ? rules : FindUpdateInstructions(targetPreset);
  if (!instructions || !target) return -1;
  for (int i = 0; i < instructions->ChildCount(); ++i) RunTopStep(this, instructions->children[i]);
  // The steps belong to the instructions preset, so no pointer to one is kept after the run.
  step = nullptr;
  return changes;
}

// Climbs from any preset to the store root and looks by type, not by name, among the children of
// the root's first child. Null when the preset is null or hangs under no store root.
WFPreset* FindUpdateInstructions(const WFPreset* anyPreset) {
  const WFPreset* p = anyPreset;
  while (p && !p->isStoreRoot) p = p->parent;
  if (!p || p->ChildCount() == 0) return nullptr;
  return p->children[0]->FindChildByType("Update Instructions");
}

void FillTemplate(const char* templ, const UpgradeMatch& match, Str* out) {
  std::string s(templ ? templ : "");
  auto replaceAll = [&s](const std::string& token, const std::string& with) {
    size_t at = 0;
    while ((at = s.find(token, at)) != std::string::npos) {
      s.replace(at, token.size(), with);
      // Goes on after the inserted text, so a group that itself contains the token is not replaced
      // again, which could go on forever.
      at += with.size();
    }
  };
  // With no match this is -1, so the loop below does not run: "$1" stays in the text, and only
  // "$0" is removed.
  int groups = match.IsEmpty() ? -1 : static_cast<int>(match.groups.size()) - 1;
  // Runs one number past the last group and blanks that token: with two groups "$1" and "$2" are
  // filled, "$3" vanishes and "$4" stays as written.
  for (int n = 1; n <= groups + 1; ++n) {
    std::string with = n <= groups ? match.groups[n] : "";
    replaceAll("$" + std::to_string(n), with);
  }
  replaceAll("$0", match.IsEmpty() ? "" : match.groups[0]);
  out->Set(s.c_str());
}
