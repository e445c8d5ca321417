// Upgrade instructions: presets of the built-in source (type "Update
// Instructions") whose children are steps of a small rule language. Each
// step selects presets or values by name, type or regular expression
// (ECMAScript's grammar, whole-text match, served by PCRE2 in its
// ECMAScript-like mode under a step budget) and applies the operation "WFOP_" + the
// step's name. Problems go to the upgrade report of the script tools (the
// error log: "Updater step %d (%s): %s") and the run goes on; nothing is
// shown to the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "prefs/wfppath.h"

class UpgradePattern;
class UpgradeRules;
class WFPreset;

// The upgrade report lies far above the store; start-up installs it. Without
// it problems are dropped and the run goes on.
struct UpgradeReportHook {
  // A problem of `step` (null: of the run as a whole).
  void (*problem)(UpgradeRules* rules, WFPreset* step, const char* text) = nullptr;
};
void InstallUpgradeReport(const UpgradeReportHook& hook);

// The texts of a regular-expression match: group 0 is the whole match; a
// group that took no part is empty. Empty `groups`: no match yet.
struct UpgradeMatch {
  std::vector<std::string> groups;
  bool IsEmpty() const { return groups.empty(); }
};

// The state of one run.
class UpgradeRules {
public:
  UpgradeRules();
  ~UpgradeRules();

  // Runs every step of `instructions` (null: FindUpdateInstructions of the
  // store `target` is attached to) on `target`. -1 when there are none;
  // otherwise the change count. Changes go through the tree's undoable
  // setters, so they join the open transaction (or no-undo mode).
  int Apply(WFPreset* target, int sourceIndex, WFPreset* instructions, double fileVersion);

  WFPreset* instructions = nullptr;
  WFPreset* target = nullptr;
  double version = 0;
  int sourceIndex = -1;
  Str sourceKind;
  Str platform;  // "macOS": the platform name the rules were written against
  int changes = 0;
  std::unique_ptr<UpgradePattern> globalPattern;  // only while a pattern step runs
  UpgradeMatch globalMatch;                   // likewise
  WFPPath pathStack;
  UpgradeMatch itemMatch;
  WFPreset* step = nullptr;                   // the step being run (reports)
  // The matcher's steps the step being run may still spend on matches that
  // run out of their own budget, and the texts those matches refused (told
  // once, when the step ends).
  uint64_t matchStepsLeft = 0;
  int refusedMatches = 0;
  std::string firstRefused;
};

// The last top-level preset of type "Update Instructions" of the built-in
// source (the first source) of the store tree that `anyPreset` belongs to;
// null when there is none or the preset is not in a store tree.
WFPreset* FindUpdateInstructions(const WFPreset* anyPreset);

// Fills a "$n" template from a match: "$1" .. "$<groups+1>" in order, then
// "$0"; each pass rescans the whole text. An empty match replaces only "$0"
// (by nothing).
void FillTemplate(const char* templ, const UpgradeMatch& match, Str* out);
