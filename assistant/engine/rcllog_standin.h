// The session log's entry points that the sentence loop calls; they record
// nothing until the session log is built.
#pragma once

class RCLWorld;
class RCLXTree;
class RAtomList;

struct RCLLog {
  static void Incomprehensible(RCLWorld*, const RAtomList&) {}
  static void Multiple(RCLWorld*, const RAtomList&) {}
  static void SaveForCrashLog(RCLWorld*, const RAtomList&) {}
  static void RecordUsage(RCLWorld*, const RCLXTree*) {}
};
