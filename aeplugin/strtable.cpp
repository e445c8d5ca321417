/*
 * Looks texts up in a fixed table: GetStringText turns away ids outside it, then indexes it
 * directly.
 */
#include "aeplugin/strtable.h"

namespace {

struct TableString {
  int index;
  char text[256];
};

// The lookup goes by position, not by the index field, so rows must keep the order of StringId.
const TableString kStrings[StrID_NUMTYPES] = {
    {StrID_NONE, ""},
    {StrID_Name, "Quillmere Image Mapper"},
    {StrID_Description,
     "Quillmere 2024.5 camera-matching lens distortion plugin.\n"
     "Copyright Kestrune. All rights reserved.\n"
     "Quillmere is a trademark of Kestrune."},
    {StrID_Err_LoadSuite, "Error loading suite."},
    {StrID_Err_FreeSuite, "Error releasing suite."},
    {StrID_ImageParam_Name, "Image to map"},
    {StrID_FilterParam_Name, "FilterType"},
    {StrID_FilterParam_Choices, "Built-in|Nearest|BiLinear|Lanczos-2|Lanczos-3|Mitchell-Netravali"},
};

}  // namespace

const char* GetStringText(int id) {
  if (id < 0 || id >= StrID_NUMTYPES) return "";
  return kStrings[id].text;
}
