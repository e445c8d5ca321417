// A test driver for whole scripts: writes script files into a fresh folder,
// parses one with a full interpreter and runs it with its output going to a
// temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/builtins_pvt.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"
#include "script/tmsref.h"
#include "testing/scratch.h"

class ScriptFolder {
public:
  ScriptFolder() : dir(MakeScratchDir("qmscript")) {}
  ~ScriptFolder() { std::system(("rm -rf '" + dir + "'").c_str()); }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  // Writes the bytes to name (inside the folder) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = dir + "/" + name;
    std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  static std::string Read(const std::string& path) {
    std::string all;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    return all;
  }

  std::string dir;
};

// One script run: Parse gives the parse result, Run the text written.
class ScriptRun {
public:
  explicit ScriptRun(int lightweight = 0, QilI* scene = nullptr) : interp(scene, lightweight) {}
  // The script text after a first line that is skipped.
  bool Parse(const std::string& body, const std::string& firstLine = "// test") {
    const std::string path = folder.Write("main.tms", firstLine + "\n" + body);
    return interp.OpenScript(path.c_str(), 0) && interp.Parse();
  }
  // Runs the program with its output going to a file of the folder, which
  // the interpreter owns (a script may close it); then ends the run.
  std::string Run() {
    const std::string path = folder.dir + "/run-output.txt";
    interp.output = new Tamsel::Stream{std::fopen(path.c_str(), "w"), TmsCopyText(path.c_str())};
    if (interp.program) TmsHold(interp.program->Evaluate());
    interp.CloseFiles();
    return ScriptFolder::Read(path);
  }
  // The output of a script, or "parse failed".
  std::string Output(const std::string& body, const std::string& firstLine = "// test") {
    return Parse(body, firstLine) ? Run() : "parse failed";
  }

  ScriptReports reports;
  ScriptFolder folder;
  Tamsel interp;
};

// The text of a global after a run, "none" for no value.
inline std::string GlobalText(ScriptRun& run, const char* name) {
  TmsRef* v = run.interp.GetGlobal(name)->Evaluate();
  return v ? TmsArgText(v) : "none";
}

// The messages of the run's error reports, one line each.
inline std::string ReportLines(ScriptRun& run) {
  std::string all;
  for (const std::string& b : run.reports.boxes) {
    const size_t at = b.find(", ", b.find("::"));
    const std::string message = at == std::string::npos ? b : b.substr(at + 2);
    all += message.substr(0, message.find('\n')) + "\n";
  }
  return all;
}
