// Stand-in for the preset store and the preference map until they are
// built: a table of the factory values that start-up and the core runtime
// read, and setters that keep changes for the run (nothing is saved). The
// transactions only track whether one is open.
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

#include <map>
#include <string>

#include "core/assert.h"

WFPrefs* TheWFPrefs = nullptr;
WFPStore* TheWFPStore = nullptr;

namespace {
struct Value {
  double number = 0;
  std::string text;
};

// Factory values of the preferences read so far.
std::map<int, Value>& Values() {
  static std::map<int, Value> values = {
      {5, {24.892, ""}}, // default plate width, mm
      {19, {0, ""}},     // compress .qmf files
      {24, {200, ""}},   // undo limit
      {27, {1, ""}},     // multi-processing: enable
      {45, {1, ""}},     {66, {0, ""}}, {76, {0, ""}}, {77, {4106, ""}},
      {116, {0, ""}},    // max RAM cache GB (0: 60 % of memory)
      {196, {1048, ""}}, // start-up window width
      {197, {632, ""}},  // start-up window height
      {463, {1, ""}},    // tooltip language dialog
      {498, {-1, ""}},   // update check
      {499, {1, ""}},    // upload consent
      {500, {23, ""}},   // movie decode modes
      {347, {12, ""}},   // minimum undo levels
      {348, {100, ""}},  // undo maximum MB
      {349, {5, ""}},    // undo overage MB
      {352, {10, ""}},   // undo menu: condense after
      {353, {40, ""}},   // undo menu count
      {386, {0, ""}},    // undo branching
      {387, {0, ""}},    // asked about undo branching
      {388, {0, ""}},    // branch to leaf without questions
      {389, {7, ""}},    // leading branch descriptions
      {390, {4, ""}},    // trailing branch descriptions
  };
  return values;
}

// Factory colours (0x00BBGGRR) of the colour list.
std::map<int, int>& Colors() {
  static std::map<int, int> colors = {
      {88, 0x303030}, {89, 0xE8E8E8}, {316, 0xFFFFFF}, {71, 0xA0A0A0},
      {403, 0x1F1F1F},  // empty images
  };
  return colors;
}
}  // namespace

int WFPrefs::GetInt(int id) {
  auto it = Values().find(id);
  return it == Values().end() ? 0 : static_cast<int>(it->second.number);
}
double WFPrefs::GetDouble(int id) {
  auto it = Values().find(id);
  return it == Values().end() ? 0.0 : it->second.number;
}
void WFPrefs::GetString(Str* out, int id) {
  auto it = Values().find(id);
  out->Set(it == Values().end() ? "" : it->second.text.c_str());
}
int WFPrefs::GetColor(int, int colour) {
  auto it = Colors().find(colour);
  return it == Colors().end() ? 0 : it->second;
}
void WFPrefs::SetColor(int value, int, int colour) { Colors()[colour] = value; }
void WFPrefs::SetInt(int value, int id) { Values()[id].number = value; }
void WFPrefs::SetDouble(int id, double value) { Values()[id].number = value; }
void WFPrefs::SetString(const char* text, int id) { Values()[id].text = text ? text : ""; }
void WFPrefs::Begin(const char* tag) { TheWFPStore->Begin(tag); }
void WFPrefs::Cancel() { TheWFPStore->Cancel(); }

int PrefInt(int id) { return TheWFPrefs ? TheWFPrefs->GetInt(id) : 0; }
double PrefDouble(int id) { return TheWFPrefs ? TheWFPrefs->GetDouble(id) : 0.0; }
int PrefColor(int colour) { return TheWFPrefs ? TheWFPrefs->GetColor(kPrefColorList, colour) : 0; }

void WFPStore::Create() {
  TheWFPStore = new WFPStore;
  TheWFPrefs = new WFPrefs;
}
void WFPStore::Begin(const char*) { holding = true; }
void WFPStore::Accept(const char*) { holding = false; }
void WFPStore::Cancel() { holding = false; }
int WFPStore::SourceCount() const { return 0; }
bool WFPStore::IsSourceLocked(int) const { return true; }
bool WFPStore::IsSourceFromFile(int) const { return false; }
const char* WFPStore::SaveSource(int) { return nullptr; }
