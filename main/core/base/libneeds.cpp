#include "core/base/libneeds.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace ML::Util {
namespace {

// A real library's dynamic section holds a few hundred entries at most, and
// no name it holds is longer than a path may be; its needs' names and a
// run path of its most entries each fit in 64 kB.
constexpr size_t kMaxDynamicEntries = 4096;
constexpr size_t kMaxNameBytes = 4096;
constexpr size_t kMaxNeedBytes = 65536;  // all its needs' names
constexpr size_t kMaxRunPathBytes = 65536;

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#else
#error "the loader's machine is not known here"
#endif

// Reads n bytes at off, or false.
bool readAt(int fd, uint64_t off, void* to, size_t n) {
  if (off > static_cast<uint64_t>(INT64_MAX)) return false;
  size_t got = 0;
  while (got < n) {
    const ssize_t r =
        pread(fd, static_cast<char*>(to) + got, n - got, static_cast<off_t>(off + got));
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool readHeader(int fd, Elf64_Ehdr* eh) {
  return readAt(fd, 0, eh, sizeof *eh) && std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0;
}

// The loaded image of one file as the loader maps it: an address leads to
// the file bytes of the loaded segment holding it.
class Image {
 public:
  Image(int fd, uint64_t size, std::vector<Elf64_Phdr> ph)
      : fd(fd), size(size), ph(std::move(ph)) {}

  // The file offset of vaddr and how many file bytes follow it in its
  // segment (0: none, or past what the file holds).
  std::pair<uint64_t, uint64_t> At(uint64_t vaddr) const {
    for (const Elf64_Phdr& p : ph) {
      if (p.p_type != PT_LOAD || vaddr < p.p_vaddr || vaddr - p.p_vaddr >= p.p_filesz) continue;
      const uint64_t off = p.p_offset + (vaddr - p.p_vaddr);
      if (off < p.p_offset || off >= size) return {0, 0};
      return {off, std::min(p.p_filesz - (vaddr - p.p_vaddr), size - off)};
    }
    return {0, 0};
  }

  // The string at `at` in a table of strsz bytes at table: "" with *text set,
  // or why it is longer than `most`.
  std::string Text(std::pair<uint64_t, uint64_t> table, uint64_t strsz, uint64_t at, size_t most,
                   std::string* text) const {
    text->clear();
    if (at >= strsz) return "";
    const uint64_t left = std::min<uint64_t>(strsz - at, most + 1);
    std::string bytes(left, '\0');
    if (!readAt(fd, table.first + at, bytes.data(), bytes.size())) return "";
    const size_t end = bytes.find('\0');
    if (end == std::string::npos && left > most)
      return "it names a string of more than " + std::to_string(most) + " bytes";
    *text = bytes.substr(0, end);
    return "";
  }

  const int fd;
  const uint64_t size;
  const std::vector<Elf64_Phdr> ph;
};

// The dynamic section up to its end, read through its address as the
// loader reads it: "" with *dyn set (empty when the file has none the
// loader could read), or why it runs on past what a library holds.
std::string readDynamic(const Image& image, std::vector<Elf64_Dyn>* dyn) {
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& p : image.ph)
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
  if (!dynamic) return "";
  const auto [off, bytes] = image.At(dynamic->p_vaddr);
  const uint64_t count = bytes / sizeof(Elf64_Dyn);
  dyn->resize(std::min<uint64_t>(count, kMaxDynamicEntries));
  if (!readAt(image.fd, off, dyn->data(), dyn->size() * sizeof(Elf64_Dyn))) {
    dyn->clear();
    return "";
  }
  for (size_t i = 0; i < dyn->size(); ++i) {
    if ((*dyn)[i].d_tag == DT_NULL) {
      dyn->resize(i);
      return "";
    }
  }
  if (count > kMaxDynamicEntries)
    return "its dynamic section runs on past " + std::to_string(kMaxDynamicEntries) +
           " entries, more than a library holds";
  return "";  // past the file's bytes the loader would read zeros: the end
}

std::vector<std::string> splitRunPath(const std::string& search) {
  std::vector<std::string> entries;
  for (size_t start = 0;;) {
    const size_t end = search.find(':', start);
    entries.push_back(search.substr(start, end - start));
    if (end == std::string::npos) return entries;
    start = end + 1;
  }
}

}  // namespace

ElfKind elfKind(int fd) {
  Elf64_Ehdr eh{};
  if (!readHeader(fd, &eh)) return ElfKind::kNotElf;
  return eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_ident[EI_DATA] == ELFDATA2LSB &&
                 eh.e_machine == kMachine
             ? ElfKind::kOurs
             : ElfKind::kOther;
}

std::string readLibraryNeeds(int fd, LibraryNeeds* needs) {
  *needs = {};
  struct stat st {};
  Elf64_Ehdr eh{};
  if (fstat(fd, &st) != 0 || !readHeader(fd, &eh) || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr))
    return "";
  // The header count is checked against the file before it becomes an
  // allocation; a 16-bit count bounds it.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t phBytes = uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
  if (eh.e_phoff > size || phBytes > size - eh.e_phoff) return "";
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (!readAt(fd, eh.e_phoff, ph.data(), phBytes)) return "";
  const Image image(fd, size, std::move(ph));
  std::vector<Elf64_Dyn> dyn;
  if (std::string why = readDynamic(image, &dyn); !why.empty()) return why;
  uint64_t strtab = 0, strsz = 0;
  std::vector<uint64_t> needed;
  int64_t runpath = -1, rpath = -1;
  for (const Elf64_Dyn& d : dyn) {
    if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
    if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
    if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
    if (d.d_tag == DT_RUNPATH) runpath = static_cast<int64_t>(d.d_un.d_val);
    if (d.d_tag == DT_RPATH) rpath = static_cast<int64_t>(d.d_un.d_val);
  }
  if (needed.size() > kMaxLibraryNeeds)
    return "it names " + std::to_string(needed.size()) + " libraries it needs, more than " +
           std::to_string(kMaxLibraryNeeds);
  const auto table = image.At(strtab);
  if (needed.empty() || strsz == 0 || table.second < strsz) return "";
  LibraryNeeds read;
  size_t needBytes = 0;
  for (uint64_t at : needed) {
    std::string name;
    if (std::string why = image.Text(table, strsz, at, kMaxNameBytes, &name); !why.empty())
      return why;
    if ((needBytes += name.size()) > kMaxNeedBytes)
      return "the names of what it needs come to more than " + std::to_string(kMaxNeedBytes) +
             " bytes";
    read.needed.push_back(std::move(name));
  }
  // The loader ignores DT_RPATH beside a DT_RUNPATH.
  const int64_t searchAt = runpath >= 0 ? runpath : rpath;
  if (searchAt >= 0 && static_cast<uint64_t>(searchAt) < strsz) {
    std::string search;
    if (std::string why =
            image.Text(table, strsz, static_cast<uint64_t>(searchAt), kMaxRunPathBytes, &search);
        !why.empty())
      return why;
    read.runPath = splitRunPath(search);
    read.inherited = runpath < 0;
    if (read.runPath.size() > kMaxRunPathEntries)
      return "its run path has " + std::to_string(read.runPath.size()) + " entries, more than " +
             std::to_string(kMaxRunPathEntries);
  }
  *needs = std::move(read);
  return "";
}

}  // namespace ML::Util
