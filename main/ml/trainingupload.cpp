// The background upload of training files.
#include "ml/trainingupload.h"

#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/threadstart.h"
#include "core/encode.h"
#include "core/http.h"

namespace {

// The same text stands in the boundary parameter of the Content-Type that StartTrainingUpload
// posts. Change both together, or the server cannot split the body into its parts.
constexpr const char* kBoundary = "-------------A408634BDIehd08nse9352GGFFF---------";
constexpr int64_t kMaxFileBytes = int64_t(64) << 20;
constexpr int64_t kThirtyDays = int64_t(30) * 86400;

// Set by the one start that wins the exchange in StartTrainingUpload; cleared by its thread at the
// end, or at once when the thread could not be started.
std::atomic<bool> running{false};
std::atomic<int (*)()> consentSource{nullptr};
// Guards server and testPoster, which one thread may replace while another starts an upload.
std::mutex settingsLock;
std::string server;
TrainingPoster testPoster;

// The file's bytes when it is a training file of an acceptable size.
bool ReadTrainingFile(const std::string& path, std::string* bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is checked before anything is allocated. Eight bytes are needed for the signature
  // compared below, and the cap keeps the length well inside zlib's uInt.
  if (ec || size < 8 || size > uint64_t(kMaxFileBytes)) return false;
  std::ifstream in(path, std::ios::binary);
  bytes->assign(size, '\0');
  if (!in.read(bytes->data(), static_cast<std::streamsize>(size))) return false;
  return bytes->compare(0, 8, "QuillANN") == 0;
}

int64_t ModifiedAt(const std::string& path) {
  struct stat st;
  // A file that cannot be examined counts as dated in the far future, so the pass skips it and
  // neither sends nor deletes it.
  if (stat(path.c_str(), &st) != 0) return INT64_MAX;
  return st.st_mtime;
}

}  // namespace

void SetTrainingUploadServer(const std::string& host) {
  std::lock_guard<std::mutex> hold(settingsLock);
  server = host;
}

std::string TrainingUploadServer() {
  std::lock_guard<std::mutex> hold(settingsLock);
  if (!server.empty()) return server;
  const char* env = std::getenv("QUILLMERE_TRAINING_SERVER");
  return env ? env : "";
}

void SetTrainingPosterForTests(TrainingPoster post) {
  std::lock_guard<std::mutex> hold(settingsLock);
  testPoster = std::move(post);
}

bool TrainingUploadRunning() { return running.load(); }

std::string TrainingUploadBody(const std::string& fileName, const std::string& bytes, uint32_t* crcOut) {
  std::string data = bytes;
  const uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  // The checksum goes low byte first: 0x12345678 is appended as 78 56 34 12. These four bytes are
  // why the server's count must be the file size plus 4.
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
  if (crcOut) *crcOut = crc;
  // Base64 in lines of 72 characters (54 bytes), each ending in a newline.
  std::string base64;
  char line[80];
  for (size_t at = 0; at < data.size(); at += 54) {
    const int n = static_cast<int>(std::min<size_t>(54, data.size() - at));
    base64.append(line, Base64Encode(data.data() + at, n, line));
    base64.push_back('\n');
  }
  const std::string delimiter = std::string("--") + kBoundary + "\n";
  char hex[16];
  snprintf(hex, sizeof hex, "%08x", crc);
  std::string body;
  body += delimiter;
  body += "Content-Disposition: form-data; name=\"crc\"\n\n";
  body += hex;
  body += "\n" + delimiter;
  body += "Content-Disposition: form-data; name=\"fname\"\n\n";
  body += fileName + "\n" + delimiter;
  body += "Content-Disposition: form-data; name=\"content\"; filename=\"" + fileName + "\"\n";
  body += "Content-Type: application/octet-stream\n\n";
  body += base64 + "\n";
  body += std::string("--") + kBoundary + "--\n";
  return body;
}

void RunTrainingUpload(const std::string& folder, const TrainingPoster& post, int64_t now) {
  for (bool deleted = true; deleted;) {
    // Another pass follows only when this one removed a file, so the loop ends once nothing more
    // goes.
    deleted = false;
    std::error_code ec;
    std::vector<std::string> files;
    // The paths are gathered first, so no file is removed while the folder is being walked.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".ann" && it->is_regular_file(ec)) files.push_back(it->path().string());
    for (const std::string& path : files) {
      const int64_t modified = ModifiedAt(path);
      if (modified > now) continue;
      std::string bytes;
      if (!ReadTrainingFile(path, &bytes)) continue;  // not ours, too large or unreadable: left alone
      const std::string name = std::filesystem::path(path).filename().string();
      std::string answer;
      // Only the byte count proves receipt: for a 1000-byte file the answer must begin with 1004.
      // Text that is no number parses as 0, which cannot match, since the smallest file gives 12.
      if (post(TrainingUploadBody(name, bytes, nullptr), &answer) &&
          strtoll(answer.c_str(), nullptr, 10) == int64_t(bytes.size()) + 4) {
        if (std::filesystem::remove(path, ec)) deleted = true;
        continue;
      }
      // Reached only when the file was not confirmed. A file of 30 days or less stays for a later
      // run.
      if (now - modified > kThirtyDays && std::filesystem::remove(path, ec)) deleted = true;
    }
  }
}

void SetTrainingUploadConsent(int (*consent)()) { consentSource = consent; }

int StartTrainingUpload(const std::string& folder) {
  int (*consent)() = consentSource;
  if (!consent || consent() != 1) return 0;
  const std::string host = TrainingUploadServer();
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_directory(folder, ec)) return 0;
  bool expected = false;
  // The claim comes after the other checks, so their early returns have no flag to clear. Of two
  // simultaneous starts, one finds running already true and returns 0.
  if (!running.compare_exchange_strong(expected, true)) return 0;
  TrainingPoster post;
  {
    std::lock_guard<std::mutex> hold(settingsLock);
    post = testPoster;
  }
  if (!post)
    post = [host](const std::string& body, std::string* answer) {
      HttpClient client;
      // Post gets the body as a C string without a length; Base64 keeps zero bytes of the file out
      // of it.
      char* reply = client.Post("cgi-bin/uploadann2.php", body.c_str(), host.c_str(),
                                "multipart/form-data; boundary=\"-------------A408634BDIehd08nse9352GGFFF---------\"");
      if (!reply) return false;
      // The reply is copied by its length in client.len and then freed here, as the buffer is this
      // caller's to release.
      answer->assign(reply, static_cast<size_t>(client.len));
      free(reply);
      return true;
    };
  if (!StartThread("the training upload", [folder, post] {
        RunTrainingUpload(folder, post, static_cast<int64_t>(time(nullptr)));
        running = false;
      })) {
    running = false;  // a later start may try again
    return 0;
  }
  return 1;
}
