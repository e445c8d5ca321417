// A small scene behind the fake listener for the procedures that act on the
// main program: it runs each request line as the listener's stack machine
// would, for the words these procedures send, and answers from tables of
// elements (name, unique id, attributes) and of scripted words. The line
// itself is what the tests compare; the scene only has to answer it in
// step.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "assistant/link/tests/fakelistener.h"

class FakeScene {
 public:
  struct Element {
    std::string name;
    long long uid = 0;
    std::map<std::string, std::string> attrs;  // reply items of GETTMSATTRvar, e.g. "\"DBL\" 1 "
  };
  // A word's handler: pops what it takes from the stack, returns its reply
  // items.
  using Word = std::function<std::string(std::vector<std::string>& stack)>;

  // Rows of a tag ("OBJ", "TRK" ...). "CAM" and "MOBJ" name-look up the
  // "OBJ" rows whose isCamera answers 1 or 0.
  std::map<std::string, std::vector<Element>> tables;
  std::map<std::string, Word> words;
  int softLock = 1;

  // Adds a row; its uniqueID attribute follows the uid.
  int Add(const std::string& tag, const std::string& name, long long uid) {
    Element e{name, uid, {}};
    e.attrs["uniqueID"] = "\"STR\" \"" + std::to_string(uid) + "\" ";
    if (tag == "OBJ") e.attrs["isCamera"] = "\"DBL\" 0.000000000000000e+00 ";
    tables[tag].push_back(e);
    return static_cast<int>(tables[tag].size()) - 1;
  }
  int AddCamera(const std::string& name, long long uid) {
    const int row = Add("OBJ", name, uid);
    tables["OBJ"][row].attrs["isCamera"] = "\"DBL\" 1.000000000000000e+00 ";
    return row;
  }
  // Answers a word with fixed items after popping n values.
  void Answer(const std::string& word, int pops, const std::string& reply) {
    words[word] = [pops, reply](std::vector<std::string>& stack) {
      for (int k = 0; k < pops && !stack.empty(); ++k) stack.pop_back();
      return reply;
    };
  }

  void Serve(FakeListener& listener) {
    listener.SetScript([this](const std::string& line) { return Run(line); });
  }

  std::string Run(const std::string& line) {
    std::vector<std::string> stack;
    std::string reply;
    for (size_t k = 0; k < line.size();) {
      if (line[k] == ' ') {
        ++k;
        continue;
      }
      if (line[k] == '"') {
        const size_t end = line.find('"', k + 1);
        stack.push_back(line.substr(k + 1, end - k - 1));
        k = end == std::string::npos ? line.size() : end + 1;
        continue;
      }
      size_t end = line.find(' ', k);
      if (end == std::string::npos) end = line.size();
      const std::string token = line.substr(k, end - k);
      k = end;
      if (IsNumber(token)) stack.push_back(token);
      else reply += Do(token, stack);
    }
    return reply;
  }

 private:
  static bool IsNumber(const std::string& t) {
    return !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-');
  }
  static std::string Pop(std::vector<std::string>& stack) {
    if (stack.empty()) return "";
    std::string top = stack.back();
    stack.pop_back();
    return top;
  }
  std::vector<Element>& Rows(const std::string& tag) { return tables[tag]; }

  std::string Do(const std::string& word, std::vector<std::string>& stack) {
    if (auto it = words.find(word); it != words.end()) return it->second(stack);
    static const char* const kTables[] = {"OBJECT", "TRACKER", "MESH", "PHASE", "LITE", "NOTE", "PREPSET"};
    static const char* const kTags[] = {"OBJ", "TRK", "MESH", "PHASE", "LIGHT", "NOTE", "STOREPREP"};
    for (int t = 0; t < 7; ++t)
      if (word == kTables[t]) {
        stack.push_back(kTags[t]);
        return "";
      }
    if (word == "COUNT1") return std::to_string(Rows(Pop(stack)).size()) + " ";
    if (word == "SOFTLOCK") return std::to_string(softLock) + " ";
    if (word == "FINDIDXBYNAME2") {
      const std::string tag = Pop(stack), name = Pop(stack);
      return std::to_string(FindByName(tag, name)) + " ";
    }
    if (word == "FINDTMSBYUID2") {
      const std::string tag = Pop(stack), uid = Pop(stack);
      stack.push_back(std::to_string(FindByUid(tag, std::atoll(uid.c_str()))));
      stack.push_back(tag);
      return "";
    }
    if (word == "POP1") {
      Pop(stack);
      return "";
    }
    if (word == "RETRIEVE1") return Pop(stack) + " ";
    if (word == "GETTMSATTRvar") {
      const std::string tag = Pop(stack);
      const bool single = tag == "PREF" || tag == "SCENE" || tag == "GLOBAL" || tag == "NULL";
      const int row = single ? 0 : std::atoi(Pop(stack).c_str());
      const std::string attr = Pop(stack);
      auto& rows = Rows(tag);
      if (row < 0 || row >= static_cast<int>(rows.size())) return "\"NULL\" -1 ";
      auto found = rows[static_cast<size_t>(row)].attrs.find(attr);
      return found == rows[static_cast<size_t>(row)].attrs.end() ? "\"NULL\" -1 " : found->second;
    }
    // Words with arguments that answer nothing unless scripted.
    static const std::map<std::string, int> kSilent = {
        {"ACCEPT1", 1}, {"PREVALIDATE1", 1}, {"VALIDATE1", 1}, {"POSTVALIDATE1", 1}, {"SETACTIVEOBJ1", 1},
        {"SETQMFFILENAME1", 1}, {"SETSHOTASPECT2", 2}, {"FLASHTRACKER1", 1}, {"SETPREFFOLDER2", 2}};
    if (auto it = kSilent.find(word); it != kSilent.end()) {
      for (int k = 0; k < it->second; ++k) Pop(stack);
    }
    return "";
  }

  int FindByName(const std::string& tag, const std::string& name) {
    const bool camera = tag == "CAM", moving = tag == "MOBJ";
    auto& rows = Rows(camera || moving ? "OBJ" : tag);
    for (size_t r = 0; r < rows.size(); ++r) {
      if (strcasecmp(rows[r].name.c_str(), name.c_str()) != 0) continue;
      const bool isCamera = rows[r].attrs["isCamera"].find("1.0") != std::string::npos;
      if ((camera && !isCamera) || (moving && isCamera)) continue;
      return static_cast<int>(r);
    }
    return -1;
  }
  int FindByUid(const std::string& tag, long long uid) {
    auto& rows = Rows(tag);
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r].uid == uid) return static_cast<int>(r);
    return -1;
  }
};
