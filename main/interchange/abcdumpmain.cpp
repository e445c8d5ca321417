// qm_abcdump FILE: lists an Alembic archive (see abcdump.h).
#include <cstdio>
#include <string>

#include "interchange/abcdump.h"

// Exits with 2 for wrong usage, 1 for a file that does not open or a listing cut short, 0 for a
// whole one; a partial listing is still printed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qm_abcdump FILE\n");
    return 2;
  }
  AbcIArchive archive;
  if (!archive.Open(argv[1])) {
    std::fprintf(stderr, "%s: not an Ogawa archive of ours\n", argv[1]);
    return 1;
  }
  std::string out;
  const bool whole = AbcDump(archive, &out);
  std::fputs(out.c_str(), stdout);
  if (!whole) std::fprintf(stderr, "%s: damaged after the rows listed\n", argv[1]);
  return whole ? 0 : 1;
}
