/*
 * Keeps entries in hash buckets under a configuration code and a key code, and moves them between
 * text, binary and memory. Both readers fill a scratch store and hand its entries over at the end,
 * so a read error leaves the receiving store as it was. Load tries the text first and renews the
 * binary copy from it; the binary is read when the text gives no whole read. The last functions
 * find the configuration in use and copy an object's preset into the scene. Lookups return
 * pointers into the buckets, to be used before the store next changes.
 */
#include "prep/config/configtab.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/boundedline.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "scene/types/fields.h"
#include "scene/scene.h"

namespace {

// The unsigned remainder is 0..70, so it always fits buckets_. Configuration 1 with key 72 gives 1
// ^ 72 = 73 and bucket 2.
int BucketOf(uint32_t config, uint32_t key) { return static_cast<int>((config ^ key) % ConfigStore::kBuckets); }

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// key "text...: the text runs to the next double quote or the line's end.
bool ParseQuoted(const char* line, char* key, std::string* text) {
  int used = 0;
  // %n adds nothing to the count sscanf returns, and the blank before it takes in the gap, so
  // line[used] is the first character after the key and its blanks.
  if (std::sscanf(line, " %31s %n", key, &used) != 1 || line[used] != '"') return false;
  const char* start = line + used + 1;
  const char* end = std::strchr(start, '"');
  if (!end) end = start + std::strcspn(start, "\r\n");
  text->assign(start, end);
  return !text->empty();
}

template <typename T>
bool ReadOne(FILE* f, T* v) {
  return std::fread(v, sizeof *v, 1, f) == 1;
}

}  // namespace

uint32_t ConfigCode(const char* text) {
  uint32_t code = 0;
  // Sign extension lets a byte above 127 borrow from the characters before it: a lone 0xE9 gives
  // 0xFFFFFFE9. Binary files hold these codes, so another cast would stop their entries from being
  // found.
  for (const char* p = text; *p; ++p) code = code * 256 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return code;
}

ConfigStore& ConfigTable::Store() {
  static ConfigStore* table = new ConfigStore;  // lives until exit, past static destructors
  return *table;
}

// strdup allocates with malloc, so removal uses std::free. A repeated pair is not refused: it goes
// behind the first, which Find keeps returning.
void ConfigStore::Add(uint32_t config, uint32_t key, double number, const char* text) {
  ConfigEntry e{config, key, number, text ? strdup(text) : nullptr};
  buckets_[BucketOf(config, key)].Add(e);
}

void ConfigStore::Remove(uint32_t config, uint32_t key) {
  Tab<ConfigEntry>& bucket = buckets_[BucketOf(config, key)];
  for (int i = 0; i < bucket.Count(); ++i) {
    if (bucket[i].config != config || bucket[i].key != key) continue;
    std::free(bucket[i].text);
    bucket.RemoveAt(i);
    return;
  }
}

void ConfigStore::RemoveConfig(uint32_t config) {
  // The keys spread one configuration over many buckets, so all are scanned, each from its end so
  // that RemoveAt does not shift an entry the loop has yet to see.
  for (auto& bucket : buckets_)
    for (int i = bucket.Count() - 1; i >= 0; --i) {
      if (bucket[i].config != config) continue;
      std::free(bucket[i].text);
      bucket.RemoveAt(i);
    }
}

void ConfigStore::Clear() {
  for (auto& bucket : buckets_) {
    for (int i = 0; i < bucket.Count(); ++i) std::free(bucket[i].text);
    bucket.Clear();
  }
}

const ConfigEntry* ConfigStore::Find(uint32_t config, uint32_t key) const {
  const Tab<ConfigEntry>& bucket = buckets_[BucketOf(config, key)];
  // Both codes are compared because different pairs share buckets: XOR values 5 and 76 both lead
  // to bucket 5.
  for (int i = 0; i < bucket.Count(); ++i)
    if (bucket[i].config == config && bucket[i].key == key) return &bucket[i];
  return nullptr;
}

double ConfigStore::GetNumber(uint32_t config, uint32_t key) const {
  const ConfigEntry* e = Find(config, key);
  return e ? e->number : 0;
}

const char* ConfigStore::GetText(uint32_t config, uint32_t key) const {
  const ConfigEntry* e = Find(config, key);
  return e ? e->text : nullptr;
}

void ConfigStore::ListConfigs(uint32_t key, Tab<uint32_t>* out) const {
  out->Clear();
  for (const auto& bucket : buckets_)
    for (int i = 0; i < bucket.Count(); ++i)
      if (bucket[i].key == key) out->Add(bucket[i].config);
}

void ConfigStore::TakeEntries(ConfigStore* from) {
  for (int b = 0; b < kBuckets; ++b) {
    // The bucket index depends on the codes alone, so bucket b matches bucket b. Taken entries go
    // behind older ones, and an older entry for the same pair is still the one found.
    for (int i = 0; i < from->buckets_[b].Count(); ++i) buckets_[b].Add(from->buckets_[b][i]);
    // Emptied without freeing: with the entries left in place, the destructor of `from` would free
    // texts this store now uses.
    from->buckets_[b].Clear();  // the texts are this store's now
  }
}

bool ConfigStore::ReadText(FILE* file) {
  // Settings before the first config line belong to 'def'.
  uint32_t current = ConfigCode("def");
  // Read into a store of its own: a read that fails adds nothing.
  ConfigStore read;
  // A longer line, or one holding a NUL, is passed over whole: a comment's tail is no setting.
  std::string line;
  for (LineRead got; (got = ReadBoundedLine(file, 511, &line)) != LineRead::kEnd;) {
    if (got == LineRead::kError) return false;
    if (got != LineRead::kLine) continue;
    const char* p = SkipBlanks(line.c_str());
    if (*p == '#') continue;
    char key[32], quoted[512];
    double number;
    std::string text;
    // Tested first, since the last pattern would also match a config line and store it as a
    // setting.
    if (std::sscanf(p, "config '%511[^']", quoted) == 1) {
      current = ConfigCode(quoted);
    } else if (CScan(p, " %31s %lg", key, &number) == 2) {
      read.Add(current, ConfigCode(key), number, nullptr);
    } else if (ParseQuoted(p, key, &text)) {
      read.Add(current, ConfigCode(key), 0, text.c_str());
    } else if (std::sscanf(p, " %31s '%511[^']", key, quoted) == 2) {
      // A quoted code is kept as a number, which a double holds exactly: 'abcd' becomes
      // 1633837924, and ConfigInUse rounds it back to the code.
      read.Add(current, ConfigCode(key), ConfigCode(quoted), nullptr);
    }
  }
  TakeEntries(&read);
  return true;
}

bool ConfigStore::WriteBinary(const char* path) const {
  FILE* f = path ? OpenReplacing(path) : nullptr;
  if (!f) return false;
  bool ok = std::fwrite(&kMagic, 4, 1, f) == 1;
  for (const auto& bucket : buckets_)
    for (int i = 0; ok && i < bucket.Count(); ++i) {
      const ConfigEntry& e = bucket[i];
      const int32_t len = e.text ? static_cast<int32_t>(std::strlen(e.text) + 1) : 0;
      ok = std::fwrite(&e.config, 4, 1, f) == 1 && std::fwrite(&e.key, 4, 1, f) == 1 &&
           std::fwrite(&e.number, 8, 1, f) == 1 && std::fwrite(&len, 4, 1, f) == 1 &&
           (len == 0 || std::fwrite(e.text, static_cast<size_t>(len), 1, f) == 1);
    }
  return CloseReplacing(f, ok);
}

bool ConfigStore::ReadBinary(FILE* file) {
  ConfigStore read;
  read.ReadBinaryEntries(file);
  // A foreign magic or a broken record ends the entry loop without an error; only a stream error
  // drops what was read.
  if (std::ferror(file)) return false;
  TakeEntries(&read);
  return true;
}

void ConfigStore::ReadBinaryEntries(FILE* file) {
  uint32_t magic = 0;
  if (!ReadOne(file, &magic)) return;
  const bool swapped = magic == Swap32(kMagic);
  if (!swapped && magic != kMagic) return;
  for (;;) {
    uint32_t config, key;
    // Read as raw bits so the bytes can be swapped as an integer before they are taken for a
    // double.
    uint64_t bits;
    int32_t len;
    if (!ReadOne(file, &config) || !ReadOne(file, &key) || !ReadOne(file, &bits) || !ReadOne(file, &len)) return;
    if (swapped) {
      config = Swap32(config);
      key = Swap32(key);
      bits = __builtin_bswap64(bits);
      len = static_cast<int32_t>(Swap32(static_cast<uint32_t>(len)));
    }
    // Texts are lines of config.txt: anything longer is a broken file.
    if (len < 0 || len > 512) return;
    std::string text(static_cast<size_t>(len), '\0');
    if (len > 0 && (std::fread(&text[0], static_cast<size_t>(len), 1, file) != 1 || text.back() != '\0')) return;
    double number;
    std::memcpy(&number, &bits, 8);
    Add(config, key, number, len > 0 ? text.c_str() : nullptr);
  }
}

void ConfigTable::Load(const char* folder) {
  std::string dir = folder ? folder : "";
  if (!dir.empty() && (dir.back() == '\\')) dir.back() = '/';
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string text = dir + "config.txt", binary = dir + "config.bin";
  int textError = 0;
  if (FILE* f = OpenRegularFile(text.c_str())) {
    const bool whole = ReadText(f);
    // errno is saved before fclose can change it.
    textError = whole ? 0 : errno;
    std::fclose(f);
    if (whole) {
      WriteBinary(binary.c_str());  // a failed write is silent
      return;
    }
  }
  // config.bin was made from the last whole read of config.txt.
  bool fromBinary = false;
  if (FILE* f = OpenRegularFile(binary.c_str())) {
    fromBinary = ReadBinary(f);
    if (!fromBinary) SayReadFailed(binary.c_str(), errno, "no motion configuration was read from it");
    std::fclose(f);
  }
  // Said after the binary was tried, so the message can name the source in use. A config.txt that
  // did not open leaves textError 0 and is not mentioned.
  if (textError)
    SayReadFailed(text.c_str(), textError,
                  fromBinary ? "the motion configuration comes from config.bin" : "no motion configuration was read");
}

int ConfigInUse() {
  const ConfigEntry* e = ConfigTable::Find(ConfigCode("glob"), ConfigCode("dcor"));
  return e ? static_cast<int>(std::lround(e->number)) : 0;
}

double ConfigInUseNumber(const char* key, double fallback) {
  const ConfigEntry* e = ConfigTable::Find(static_cast<uint32_t>(ConfigInUse()), ConfigCode(key));
  return e ? e->number : fallback;
}

void ApplyAutoTrackPreset(Scene* scene, int object) {
  const uint32_t config = static_cast<uint32_t>(scene->GetInt(A_OBJ, object, ObjF::AutoTrackConfig));
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  struct Dest {
    const char* key;
    int table, field, element;
    bool integer;
  };
  const Dest dests[] = {
      {"mtkl", A_OBJ, ObjF::AutoTrackLimits, 0, true},          {"Mtkc", A_OBJ, ObjF::AutoTrackLimits, 1, true},
      {"mcov", A_OBJ, ObjF::AutoTrackLimits, 2, true},          {"sbsz", A_SHOT, ShotF::Detector, DetF::SmallBlipSize, true},
      {"sthr", A_SHOT, ShotF::Detector, DetF::SmallBlipThreshold, false},          {"sdns", A_SHOT, ShotF::Detector, DetF::SmallBlipDensity, false},
      {"smat", A_SHOT, ShotF::Detector, DetF::SmallBlipScale, false},
      {"smar", A_SHOT, ShotF::Detector, DetF::SmallBlipFine, false},
      {"bbsz", A_SHOT, ShotF::Detector, DetF::BigBlipSize, true},
      {"bthr", A_SHOT, ShotF::Detector, DetF::BigBlipThreshold, false},          {"bdns", A_SHOT, ShotF::Detector, DetF::BigBlipDensity, false},
      {"bmat", A_SHOT, ShotF::Detector, DetF::BigBlipScale, false},
      {"bmar", A_SHOT, ShotF::Detector, DetF::BigBlipFine, false},
  };
  for (const Dest& d : dests) {
    const ConfigEntry* e = ConfigTable::Find(config, ConfigCode(d.key));
    if (!e) continue;
    const int row = d.table == A_OBJ ? object : shot;
    // nearbyint takes ties to even in the default rounding mode, so 2.5 is stored as 2, where
    // ConfigInUse's lround would give 3.
    if (d.integer)
      scene->SetInt(static_cast<int>(std::nearbyint(e->number)), d.table, row, d.field, d.element);
    else
      scene->SetDouble(e->number, d.table, row, d.field, d.element);
  }
}
