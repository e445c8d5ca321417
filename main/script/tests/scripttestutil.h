// What the scripting tests watch: the texts of the message boxes the
// interpreter shows and the crash events it captures, and a value that
// counts its destructions.
#pragma once

#include <string>
#include <vector>

#include "core/base/crashtrail.h"
#include "platform/dlghook.h"
#include "script/tamsel.h"
#include "script/tmsref.h"

struct ScriptReports {
  static inline std::vector<std::string> boxes;
  static inline std::vector<std::string> events;
  DialogAnswerHook old;
  ScriptReports() {
    boxes.clear();
    events.clear();
    old = SetDialogAnswerHook([](int, const char*, const char* text) {
      boxes.push_back(text ? text : "");
      return 1;
    });
    CrashTrailHook hook;
    hook.captureEvent = [](const char* type, const char* value) {
      events.push_back(std::string(type) + ": " + value);
    };
    InstallCrashTrail(hook);
  }
  ~ScriptReports() {
    SetDialogAnswerHook(old);
    InstallCrashTrail(CrashTrailHook());
  }
};

// A value of a chosen kind that evaluates to itself and counts its
// destructions.
class ProbeThing : public TmsRef {
public:
  static inline int destroyed = 0;
  ProbeThing(Tamsel* interp, int line, int kind = kTmsList) : TmsRef(interp, line), kind(kind) {}
  ~ProbeThing() override { ++destroyed; }
  TmsRef* Clone() override { return new ProbeThing(interp, line, kind); }
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kind; }
  const char* TypeName() override { return "Probe"; }
  int kind;
};
