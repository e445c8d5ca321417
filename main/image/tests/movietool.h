// ffmpeg and ffprobe as the outside oracles of the movie tests: they make
// the fixture movies and decode or probe what we read and write. Tests skip
// when the tools are missing.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/testutil.h"

namespace movietool {

// Runs fn on a thread of its own; false when it has not returned in time.
// The thread is then left behind, so the test fails instead of hanging.
inline bool Within(int seconds, std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  std::thread([fn, done] {
    fn();
    done->set_value();
  }).detach();
  return f.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

inline std::string Tool(const char* env, const char* path) {
  const char* e = std::getenv(env);
  std::string tool = e && *e ? e : path;
  return access(tool.c_str(), X_OK) == 0 ? tool : std::string();
}
inline std::string Ffmpeg() { return Tool("QM_FFMPEG", "/usr/bin/ffmpeg"); }
inline std::string Ffprobe() { return Tool("QM_FFPROBE", "/usr/bin/ffprobe"); }

inline bool Run(const std::string& cmd) {
  return std::system((cmd + " </dev/null >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a command.
inline std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null </dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// A movie made by ffmpeg with `args` (inputs, options; the output file is
// appended), kept between test processes in a shared folder under a name
// from the arguments and written there by rename, so tests running at once
// never see half a file. Each test gets its own copy in its test folder,
// so side files written beside it stay its own. Empty on failure.
inline std::string Movie(const std::string& name, const std::string& args) {
  namespace fs = std::filesystem;
  fs::path shared = fs::temp_directory_path() / ("qm-movie-fixtures-" + std::to_string(getuid()));
  std::error_code ec;
  fs::create_directories(shared, ec);
  std::string key = std::to_string(std::hash<std::string>()(args)) + "-" + name;
  fs::path cached = shared / key;
  if (!fs::exists(cached)) {
    std::string ext = fs::path(name).extension().string();
    fs::path tmp = shared / (key + ".tmp" + std::to_string(getpid()) + ext);
    if (!Run(Ffmpeg() + " -nostdin -v error -y " + args + " '" + tmp.string() + "'")) {
      fs::remove(tmp, ec);
      return {};
    }
    fs::rename(tmp, cached, ec);
    if (ec) return {};
  }
  std::string mine = TestFolder() + "/" + name;
  fs::copy_file(cached, mine, fs::copy_options::overwrite_existing, ec);
  return ec ? std::string() : mine;
}

// ffmpeg's own decode of frame n (presentation order) in a raw pixel
// format such as "argb" or "rgba64le".
inline std::vector<uint8_t> DecodeFrame(const std::string& movie, int n,
                                        const std::string& pixFmt) {
  std::string out = movie + ".frame" + std::to_string(n) + "." + pixFmt + ".raw";
  std::string cmd = Ffmpeg() + " -nostdin -v error -y -i '" + movie + "' -vf 'select=eq(n\\," +
                    std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt " + pixFmt + " '" +
                    out + "'";
  if (!Run(cmd)) return {};
  std::string s = ReadTextFile(out);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Every frame of the movie decoded by ffmpeg in one run, each as it comes
// (none repeated or dropped to fit a rate), one after another.
inline std::vector<uint8_t> DecodeFrames(const std::string& movie, const std::string& pixFmt) {
  std::string out = movie + ".frames." + pixFmt + ".raw";
  std::string cmd = Ffmpeg() + " -nostdin -v error -y -i '" + movie + "' -fps_mode passthrough -f rawvideo -pix_fmt " +
                    pixFmt + " '" + out + "'";
  if (!Run(cmd)) return {};
  std::string s = ReadTextFile(out);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// One value of ffprobe's first video stream (or "format" entries with
// section "format"), e.g. Probe(f, "stream", "codec_name").
inline std::string Probe(const std::string& movie, const std::string& section,
                         const std::string& entry, const std::string& streams = "v:0") {
  std::string sel = section == "stream" ? " -select_streams " + streams : "";
  std::string out = Capture(Ffprobe() + " -v error" + sel + " -show_entries " + section + "=" +
                            entry + " -of default=noprint_wrappers=1:nokey=1 '" + movie + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string ProbeTag(const std::string& movie, const std::string& tag) {
  return Probe(movie, "format_tags", tag);
}

// Many values from one run of ffprobe: the first video stream's `entries`
// (frames counted) by name, and the format's `tags` as "TAG:name"; an entry
// it does not report is absent.
inline std::map<std::string, std::string> ProbeAll(const std::string& movie, const std::string& entries,
                                                   const std::string& tags) {
  std::string out = Capture(Ffprobe() + " -v error -select_streams v:0 -count_frames -show_entries stream=" + entries +
                            ":format_tags=" + tags + " -of default=noprint_wrappers=1 '" + movie + "'");
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

}  // namespace movietool

#define QM_NEED_FFMPEG()                                             \
  do {                                                               \
    if (movietool::Ffmpeg().empty() || movietool::Ffprobe().empty()) \
      GTEST_SKIP() << "ffmpeg missing";                              \
  } while (0)
