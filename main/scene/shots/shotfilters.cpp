/*
 * Builds three zero-separated filter strings from one table of name and pattern pairs and hands
 * out pointers to them by name. Each string is made at its first request, in a function-local
 * static on the heap that is never deleted, so a pointer once returned stays valid until the
 * program ends. AddRow writes the pairs and Kinds runs over the table; two of the lists put rows
 * of their own in front.
 */
#include "scene/shots/shotfilters.h"

#include <cstring>
#include <string>

namespace {

// Classic Mac OS file types ("[MooV]") of the kinds are left out: files
// here are known by their extensions only.
constexpr char kMovies[] =
    "*.ifl;*.mov;*.mpg;*.mpeg;*.mp4;*.avi;*.mxf;*.braw;*.r3d;*.ts;*.dv;*.3g2;*.3gp;*.3gp2;*.3gpp;*.m2v;*.m4v;*.mp4v;"
    "*.wmv;*.asf;*.divx;*.mts;*.m2t;*.m2ts;*.baff";
constexpr char kImages[] = "*.ari;*.bmp;*.cin;*.dng;*.dpx;*.exr;*.jpg;*.jpeg;*.png;*.psd;*.rgb;*.sgi;*.tga;*.tif;*.tiff";

struct Kind {
  const char* name;
  const char* patterns;
  bool still;  // offered for a separate alpha sequence
};
constexpr Kind kKinds[] = {
    {"Movie Files", kMovies, false},
    {"Image Files", kImages, true},
    {"Just Open It", "*.*", true},
    {"ARRI Files", "*.ari", true},
    {"AVI Files", "*.avi", false},
    {"Bitmap Files", "*.bmp", true},
    {"Blackmagic RAW Files", "*.braw", false},
    {"Cineon Files", "*.cin", true},
    {"DNG Files", "*.dng", true},
    {"OpenEXR Files", "*.exr", true},
    {"IFL Files", "*.ifl", false},
    {"JPEG Files", "*.jpg;*.jpeg", true},
    {"MPEG Files", "*.mpg;*.mpeg;*.mp4", false},
    {"MXF Files", "*.mxf", false},
    {"Photoshop Files", "*.psd", true},
    {"PNG Files", "*.png", true},
    {"QT Movie Files", "*.mov", false},
    {"RED Movie Files", "*.r3d", false},
    {"SGI RGB Files", "*.sgi;*.rgb", true},
    {"SMPTE DPX Files", "*.dpx", true},
    {"Targa Files", "*.tga", true},
    {"TIFF Files", "*.tif;*.tiff", true},
};

// Adds a zero byte after each half, so ("A", "*.a") becomes A, 0, *.a, 0. The zeros go in as
// single characters because appending the literal "\0" would add nothing.
void AddRow(std::string* list, const std::string& name, const std::string& patterns) {
  *list += name;
  *list += '\0';
  *list += patterns;
  *list += '\0';
}

// The rows that follow the first ones: every kind, or the still kinds.
std::string Kinds(bool stillOnly) {
  std::string list;
  for (const Kind& k : kKinds)
    if (!stillOnly || k.still) AddRow(&list, k.name, k.patterns);
  return list;
}

const std::string& ShotList() {
  static const auto& list = *new std::string([] {
    std::string l;
    AddRow(&l, "Shot Files", std::string(kMovies) + ";" + kImages);
    // The extra zero, after the one that ends the last pattern, is the empty name that closes the
    // list.
    return l + Kinds(false) + '\0';
  }());
  return list;
}

const std::string& OpenList() {
  static const auto& list = *new std::string([] {
    std::string l;
    AddRow(&l, "Image or Quillmere Files", std::string("*.qmf;") + kMovies + ";" + kImages);
    AddRow(&l, "Quillmere Files", "*.qmf");
    return l + Kinds(false) + '\0';
  }());
  return list;
}

const std::string& AlphaList() {
  static const auto& list = *new std::string(Kinds(true) + '\0');
  return list;
}

}  // namespace

// The comparison is exact, case included. "Image Files" selects the still-only list, although a
// row of that name also stands in all three lists.
const char* ShotFilterList(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "Shot Files") == 0) return ShotList().c_str();
  if (std::strcmp(name, "Image or Quillmere Files") == 0) return OpenList().c_str();
  if (std::strcmp(name, "Image Files") == 0) return AlphaList().c_str();
  return nullptr;
}
