// Reading the model folders and their configuration files.
#include "ml/nnmodels.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>
#include <system_error>

#include "core/base/errorlog.h"
#include "core/base/boundedline.h"
#include "core/base/fileutil.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"

namespace {

// The list is allocated on first use and not deleted at exit, so code that runs during shutdown
// can still read it. The entries are held by unique_ptr, so a growing vector doesn't move the
// records that Find hands out.
std::vector<std::unique_ptr<NNModelInfo>>& List() {
  static auto& list = *new std::vector<std::unique_ptr<NNModelInfo>>();
  return list;
}


// The quoted text after the key: at most 250 characters, no embedded quote;
// empty when the quotes are missing.
std::string QuotedValue(const char* rest) {
  while (*rest == ' ' || *rest == '\t') ++rest;
  // A value without quotes comes back empty, and the caller stores it, so a malformed text line
  // clears the field instead of keeping its old value.
  if (*rest != '"') return std::string();
  const char* end = strchr(rest + 1, '"');
  // The difference less one is the text's length: for "Fast" the closing quote is 5 past the
  // opening one, giving 4.
  if (!end || end - rest - 1 > 250) return std::string();
  return std::string(rest + 1, end);
}

// Text with no leading number, or a number outside 32 bits, leaves the field as it was. Digits
// followed by other text still count, so "12abc" stores 12.
void IntValue(const char* rest, int* field) {
  char* end = nullptr;
  const long v = strtol(rest, &end, 10);
  if (end != rest && v >= INT32_MIN && v <= INT32_MAX) *field = static_cast<int>(v);
}

void RealValue(const char* rest, double* field) {
  char* end = nullptr;
  const double v = CStrtod(rest, &end);
  if (end != rest) *field = v;
}

}  // namespace

// Each line is split into a key and the rest, and the key is looked up in three tables that map it
// to a member of the record. Keys the file doesn't mention keep the value the caller's record had,
// and a repeated key takes its last usable value.
bool ReadNNModelConfig(const char* path, NNModelInfo* into, NNUnknownLines* unknownInto) {
  FILE* f = OpenRegularFile(path);
  if (!f) return false;
  // Read into copies: a read that fails leaves both as they were.
  NNModelInfo read = *into;
  // Counting goes on from what the caller passed in, so a fresh record is needed for the count of
  // one file.
  NNUnknownLines counted = unknownInto ? *unknownInto : NNUnknownLines{};
  NNModelInfo* const info = &read;
  NNUnknownLines* const unknown = unknownInto ? &counted : nullptr;
  struct TextKey { const char* key; std::string NNModelInfo::*field; };
  struct IntKey { const char* key; int NNModelInfo::*field; };
  struct RealKey { const char* key; double NNModelInfo::*field; };
  static const TextKey texts[] = {{"name", &NNModelInfo::name},
                                  {"input_name", &NNModelInfo::inputName},
                                  {"minrng_name", &NNModelInfo::minRangeName},
                                  {"output_name", &NNModelInfo::outputName}};
  static const IntKey ints[] = {
      {"kernel_size", &NNModelInfo::kernelSize},       {"decimation", &NNModelInfo::decimation},
      {"channel_axis", &NNModelInfo::channelAxis},     {"input_channels", &NNModelInfo::nInpChan},
      {"output_channels", &NNModelInfo::nOutChan},     {"kind", &NNModelInfo::kind},
      {"gpu_requirement", &NNModelInfo::gpuRequirement},
      {"parity_requirement", &NNModelInfo::parityRequirement},
      {"tile_width", &NNModelInfo::tileWidth},         {"tile_height", &NNModelInfo::tileHeight},
      {"tiles_per_batch", &NNModelInfo::tilesPerBatch}};
  static const RealKey reals[] = {{"minimum_ampl", &NNModelInfo::minAmplitude},
                                  {"minimum_contrast", &NNModelInfo::minContrast},
                                  {"blip_density", &NNModelInfo::blipDensity},
                                  {"supv_search", &NNModelInfo::supvSearch},
                                  {"supv_reduction", &NNModelInfo::supvReduction}};
  std::string text;
  int number = 0;
  for (LineRead got; (got = ReadBoundedLine(f, 1023, &text)) != LineRead::kEnd;) {
    if (got == LineRead::kError) {
      // The error code is passed on before fclose, which may change errno.
      SayReadFailed(path, errno, "its neural net is left out");
      fclose(f);
      return false;
    }
    // Blank lines and comments are numbered too, so the number matches what a text editor shows.
    ++number;
    // A longer line, or one holding a NUL, is no key's value: it counts as a line no key names.
    if (got != LineRead::kLine) text = "?";
    const char* p = text.c_str();
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    // Room for 30 characters and the terminator. A longer word is cut at 30, which can't turn it
    // into a known key, as the longest of those has 18.
    char key[31];
    int n = 0;
    while (p[n] && !isspace(static_cast<unsigned char>(p[n])) && n < 30) ++n;
    if (n == 0) continue;
    memcpy(key, p, n);
    key[n] = 0;
    if (key[0] == '#' || key[0] == '/') continue;
    const char* rest = p + n;
    bool known = false;
    for (const auto& k : texts)
      if (!strcmp(key, k.key)) { info->*k.field = QuotedValue(rest); known = true; }
    for (const auto& k : ints)
      if (!strcmp(key, k.key)) { IntValue(rest, &(info->*k.field)); known = true; }
    for (const auto& k : reals)
      if (!strcmp(key, k.key)) { RealValue(rest, &(info->*k.field)); known = true; }
    // The order of the tests matters: the count only goes up for an unknown key with somewhere to
    // count it, and the post-increment is 0 just for the first, whose number and text are then
    // kept.
    if (!known && unknown && unknown->count++ == 0) {
      unknown->firstLine = number;
      unknown->firstText.assign(p, strcspn(p, "\r\n"));
    }
  }
  fclose(f);
  *into = std::move(read);
  if (unknownInto) *unknownInto = std::move(counted);
  return true;
}

// The limits of 900 and 200 characters keep a long path from pushing the line number and text out
// of the buffer.
std::string NNUnknownLinesText(const char* path, const NNUnknownLines& u) {
  char text[1400];
  if (u.count == 1)
    snprintf(text, sizeof text, "Unknown specification line in neural net configuration %.900s, line %d: %.200s", path,
             u.firstLine, u.firstText.c_str());
  else
    snprintf(text, sizeof text,
             "%d unknown specification lines in neural net configuration %.900s, the first line %d: %.200s", u.count,
             path, u.firstLine, u.firstText.c_str());
  return text;
}

// The first failing check decides the text. An odd kernel makes the loss on each side a whole
// number: 255 loses 127.
std::string NNModelProblem(const NNModelInfo& m) {
  if (m.kernelSize < 1 || m.kernelSize > kMaxNNKernelSize || m.kernelSize % 2 == 0)
    return "its kernel size is not an odd number from 1 to 255";
  if (m.tileWidth <= 0 || m.tileHeight <= 0 || m.tileWidth > kMaxNNTileSide || m.tileHeight > kMaxNNTileSide)
    return "its tile size is not from 1 to 2048";
  if (m.tilesPerBatch < 0 || m.tilesPerBatch > kMaxNNTilesPerBatch) return "its tiles per batch are not from 0 to 2048";
  // Written as a negated range so that a NaN, for which each comparison is false, is rejected too.
  if (!(m.minAmplitude >= 0 && m.minAmplitude <= 1) || !(m.blipDensity >= 0 && m.blipDensity <= 1))
    return "its amplitude or density is not from 0 to 1";
  return std::string();
}

void NNModelList::Load() {
  // Only a list with entries stops the scan; after one that found nothing, the next call looks
  // again.
  if (!List().empty()) return;
  LoadFrom(std::string(AppFolder ? AppFolder : "") + "/NNModels");
}

void NNModelList::LoadFrom(const std::string& modelsFolder) {
  // This destroys the records, so a pointer from an earlier Find must not be used afterwards.
  List().clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(modelsFolder, ec), end;
  // The error_code forms don't throw: a missing folder gives an empty list, and an error midway
  // ends the scan with the models found so far. The order of the entries is whatever the file
  // system gives.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.empty() || entry[0] == '.') continue;
    auto info = std::make_unique<NNModelInfo>();
    info->folder = entry;
    info->folderPath = it->path().string();
    const std::string config = info->folderPath + "/nnconfig.txt";
    NNUnknownLines unknown;
    // Stray files and folders without a readable configuration drop out here.
    if (!ReadNNModelConfig(config.c_str(), info.get(), &unknown)) continue;
    if (unknown.count)
      MessageBox(MainWindow, NNUnknownLinesText(config.c_str(), unknown).c_str(), "Quillmere",
                 MB_OK | MB_ICONWARNING);
    // A record without a name or kernel size is skipped without a log entry; the other problems
    // below are logged.
    if (info->name.empty() || info->kernelSize == 0) continue;
    const std::string problem = NNModelProblem(*info);
    if (!problem.empty()) {
      const std::string line = "Neural net " + entry + " left out: " + problem;
      ErrorLog::Message(TheErrorLog, line.c_str());
      continue;
    }
    List().push_back(std::move(info));
  }
}

// A kind left at its default of -1 has all bits set and matches any non-zero mask. A kind of 0 is
// counted only when the mask is -1.
int NNModelList::CountOfKind(int mask) {
  int n = 0;
  for (const auto& m : List())
    if (mask == -1 || (m->kind & mask)) ++n;
  return n;
}

std::string NNModelList::NameOfKind(int n, int mask) {
  if (n < 0) return std::string();
  // The countdown runs only for models that match. With kinds 1, 2, 3, mask 2 and n = 1, the first
  // is passed over, the second lowers n to 0 and the third is returned.
  for (const auto& m : List())
    if ((mask == -1 || (m->kind & mask)) && n-- == 0) return m->folder;
  return std::string();
}

// Uses the same filter and order as NameOfKind, so position i here belongs to the folder
// NameOfKind(i, mask) returns.
std::vector<std::string> NNModelList::NamesOfKind(int mask) {
  std::vector<std::string> names;
  for (const auto& m : List())
    if (mask == -1 || (m->kind & mask)) names.push_back(m->name);
  return names;
}

// The pointer is into the list and stays valid until LoadFrom replaces it.
const NNModelInfo* NNModelList::Find(const std::string& folder) {
  if (folder.empty()) return nullptr;
  for (const auto& m : List())
    if (m->kind != 0 && m->folder == folder) return m.get();
  return nullptr;
}
