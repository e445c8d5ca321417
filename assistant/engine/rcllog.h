// RCLLog: the session log, an XML document kept in memory of the
// procedures the evaluated sentences used, the sentences with no reading
// or several, the rules made this session and the command that was
// running when the assistant last ended without quitting; and the user's
// cloud preference, kept as the rule "using the cloud" whose value is
// "yes" or "no". Every recording and writing operation works only while
// `enabled` is set; nothing in this program sets it, so no log file, crash
// record or upload is made. Engine thread only.
#pragma once

#include <cstdint>

class RCLWorld;
class RCLXTree;
class RAtomList;
class XmlNode;

class RCLLog {
 public:
  static constexpr int kBuild = 1072;

  explicit RCLLog(RCLWorld* world);
  ~RCLLog();
  RCLLog(const RCLLog&) = delete;
  RCLLog& operator=(const RCLLog&) = delete;

  // The root's first attribute, "creator": set once start-up knows the
  // identity (a saved world may restore it).
  void SetCreator(uint64_t identity);
  // Replaces the root's "rules_version" (appended last, "%g").
  void SetRulesVersion(double value);
  // 1 "yes", 0 another value, -1 no preference rule or no value.
  int UseCloudPref();
  // "yes" or "no", making the rule when missing; below 0 the preference
  // is undecided again.
  void SetUseCloudPref(int flag);

  void RecordUsage(const RCLXTree* tree);
  void Incomprehensible(const RAtomList& atoms);
  void Multiple(const RAtomList& atoms);
  void RecordNewRules();
  void Forget();
  void CheckForCrashLog();
  void SaveForCrashLog(const RAtomList& atoms);
  // 1 without writing while disabled; else whether the file was written.
  int Write();

  XmlNode* document = nullptr;
  XmlNode* root = nullptr;
  XmlNode* usage = nullptr;
  XmlNode* multiple = nullptr;
  XmlNode* incomprehensible = nullptr;
  XmlNode* newRules = nullptr;
  XmlNode* crash = nullptr;
  int64_t sessionStart = 0;
  int32_t enabled = 0;

 private:
  RCLWorld* world;
};

// The whole file (at least 1 byte, below 2^31) into out: 1, else 0 with
// out untouched.
class Str;
int ReadTextFile(const char* path, Str& out);
