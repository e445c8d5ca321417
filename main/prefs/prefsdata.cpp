/*
 * Resets a preference source to the factory values and answers what the factory value of a single
 * preference is. One ordered table holds the values, most as constants and some worked out from
 * the display or system settings when asked for, while the preference map decides whether a value
 * is stored as text, double or integer. WriteDefaultPrefs walks the table inside one store
 * transaction, adds the folder and colour defaults, accepts the transaction and then has the
 * running program apply the result if the source is the user's. The program's share of the work is
 * reached through hooks in gPrefsUse, which must be installed beforehand to have an effect.
 */
#include "prefs/prefsdata.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "core/base/folders.h"
#include "core/base/userfolderenv.h"
#include "platform/view.h"
#include "prefs/cleanup.h"
#include "prefs/preftables.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

// Filled by WriteFolderValues in the order of kFolderDefaults, so it is empty until the defaults
// are first written. The entries point to string constants and must not be freed.
Tab<const char*> FolderValueNames;

namespace {

constexpr char kDefaultsTag[] = "Begin() at Main/prefsdata::3048";

// Tells how a row gets its value, not how the value is stored; the storage follows from the map
// through KindOf. The last two kinds are steps to carry out at their place in the order, which is
// why their rows have the id -1 and no value.
enum FactoryKind {
  kFvNumber,   // a number (or integer) as written
  kFvText,
  kFvSingle,   // a single-precision constant widened to double
  kFvMachine,  // depends on the display or the system settings
  kFvRooms,    // the source's rooms go back to the factory set here
  kFvCleanup,  // the tracker cleanup defaults are written here
};

// Only the field that matches the kind counts: text for kFvText, number for kFvNumber and
// kFvSingle. Rows of kind kFvMachine carry a 0 that is never used, because MachineValue finds
// theirs by id.
struct FactoryValue {
  int id;
  int kind;
  double number;
  const char* text;
};

// In the order the defaults are written: ascending id, except 421 before
// 420 and 438 before 436 and 437. Ids the map does not define are skipped
// by the setters.
// clang-format off
const FactoryValue kFactoryValues[] = {
    {4, kFvNumber, 0, nullptr},
    {5, kFvNumber, 24.892, nullptr},
    {6, kFvNumber, 0, nullptr},
    {7, kFvNumber, 0, nullptr},
    {11, kFvText, 0, "None"},
    {12, kFvNumber, 0, nullptr},
    {13, kFvNumber, 0, nullptr},
    {14, kFvNumber, 1, nullptr},
    {16, kFvNumber, 0, nullptr},
    {17, kFvNumber, 0, nullptr},
    {18, kFvNumber, 15, nullptr},
    {19, kFvNumber, 0, nullptr},
    {20, kFvNumber, 1, nullptr},
    {21, kFvNumber, 0, nullptr},
    {22, kFvNumber, 0.75, nullptr},
    {23, kFvNumber, 1024, nullptr},
    {24, kFvNumber, 200, nullptr},
    {25, kFvNumber, 1, nullptr},
    {26, kFvNumber, 0, nullptr},
    {27, kFvNumber, 1, nullptr},
    {28, kFvNumber, 200, nullptr},
    {29, kFvNumber, 1, nullptr},
    {30, kFvMachine, 0, nullptr},
    {31, kFvNumber, 1, nullptr},
    {32, kFvNumber, 1, nullptr},
    {34, kFvNumber, 0, nullptr},
    {35, kFvNumber, 0, nullptr},
    {36, kFvNumber, 0, nullptr},
    {37, kFvNumber, 0, nullptr},
    {38, kFvNumber, 0, nullptr},
    {39, kFvNumber, 0, nullptr},
    {40, kFvNumber, 0, nullptr},
    {41, kFvNumber, 0, nullptr},
    {42, kFvNumber, 5, nullptr},
    {43, kFvNumber, 3, nullptr},
    {44, kFvText, 0, "hurrah.wav"},
    {45, kFvNumber, 1, nullptr},
    {46, kFvNumber, 12, nullptr},
    {47, kFvNumber, 0, nullptr},
    {48, kFvNumber, 15, nullptr},
    {49, kFvNumber, 1, nullptr},
    {50, kFvNumber, 5, nullptr},
    {51, kFvNumber, 0, nullptr},
    {52, kFvNumber, 0, nullptr},
    {53, kFvMachine, 0, nullptr},
    {54, kFvNumber, 0, nullptr},
    {55, kFvNumber, 8, nullptr},
    {56, kFvNumber, 0.02, nullptr},
    {57, kFvNumber, 1, nullptr},
    {58, kFvNumber, 0.01, nullptr},
    {59, kFvNumber, 0.01, nullptr},
    {60, kFvNumber, 1, nullptr},
    {61, kFvNumber, 0, nullptr},
    {62, kFvNumber, 1, nullptr},
    {63, kFvNumber, 1, nullptr},
    {64, kFvNumber, 1, nullptr},
    {66, kFvNumber, 0, nullptr},
    {67, kFvNumber, 49, nullptr},
    {68, kFvNumber, 0.2, nullptr},
    {69, kFvNumber, 10, nullptr},
    {70, kFvNumber, 1, nullptr},
    {71, kFvNumber, 0.25, nullptr},
    {72, kFvNumber, 1048592, nullptr},
    {73, kFvNumber, 2, nullptr},
    {74, kFvNumber, 0, nullptr},
    {75, kFvNumber, 1, nullptr},
    {76, kFvNumber, 0, nullptr},
    {77, kFvNumber, 4106, nullptr},
    {78, kFvNumber, 10, nullptr},
    {79, kFvNumber, 1, nullptr},
    {81, kFvNumber, -1, nullptr},
    {82, kFvNumber, 1, nullptr},
    {83, kFvNumber, 1, nullptr},
    {84, kFvNumber, 0, nullptr},
    {-1, kFvRooms, 0, nullptr},
    {86, kFvNumber, 0, nullptr},
    {87, kFvNumber, 10, nullptr},
    {88, kFvNumber, 3, nullptr},
    {89, kFvNumber, 1, nullptr},
    {90, kFvNumber, 0, nullptr},
    {91, kFvNumber, 1, nullptr},
    {92, kFvNumber, 0, nullptr},
    {93, kFvNumber, 1, nullptr},
    {94, kFvMachine, 0, nullptr},
    {95, kFvNumber, 1, nullptr},
    {96, kFvNumber, 0, nullptr},
    {97, kFvNumber, 0, nullptr},
    {98, kFvNumber, 1, nullptr},
    {99, kFvText, 0, "Lucida Grande"},
    {100, kFvNumber, 12, nullptr},
    {103, kFvText, 0, "Helvetica"},
    {104, kFvNumber, 24, nullptr},
    {105, kFvNumber, 1, nullptr},
    {106, kFvNumber, 1, nullptr},
    {107, kFvNumber, 1, nullptr},
    {108, kFvNumber, 48, nullptr},
    {109, kFvNumber, 1, nullptr},
    {110, kFvNumber, 1.2, nullptr},
    {111, kFvNumber, 0, nullptr},
    {112, kFvNumber, 1, nullptr},
    {114, kFvNumber, 0, nullptr},
    {115, kFvNumber, 0.4, nullptr},
    {116, kFvMachine, 0, nullptr},
    {177, kFvNumber, 0.025, nullptr},
    {178, kFvNumber, 1, nullptr},
    {179, kFvText, 0, "/usr/bin/python3"},
    {180, kFvNumber, 59200, nullptr},
    {181, kFvNumber, 59300, nullptr},
    {182, kFvText, 0, ""},
    {191, kFvNumber, 2, nullptr},
    {192, kFvNumber, 1, nullptr},
    {193, kFvNumber, 50, nullptr},
    {194, kFvNumber, 250, nullptr},
    {195, kFvNumber, 0, nullptr},
    {196, kFvNumber, 1048, nullptr},
    {197, kFvNumber, 632, nullptr},
    {198, kFvNumber, 0, nullptr},
    {199, kFvNumber, 1, nullptr},
    {201, kFvNumber, 1, nullptr},
    {202, kFvNumber, 1, nullptr},
    {203, kFvNumber, 1, nullptr},
    {204, kFvNumber, 1, nullptr},
    {205, kFvNumber, 1.5, nullptr},
    {206, kFvNumber, 1, nullptr},
    {207, kFvNumber, 0, nullptr},
    {208, kFvNumber, 1, nullptr},
    {209, kFvNumber, 1, nullptr},
    {210, kFvNumber, 32, nullptr},
    {211, kFvNumber, 24, nullptr},
    {212, kFvNumber, 2, nullptr},
    {213, kFvNumber, 1, nullptr},
    {214, kFvNumber, -1, nullptr},
    {215, kFvNumber, 0, nullptr},
    {216, kFvNumber, 1, nullptr},
    {217, kFvNumber, 10, nullptr},
    {218, kFvNumber, 0, nullptr},
    {219, kFvNumber, 0.015, nullptr},
    {220, kFvNumber, 0.017453292519943295, nullptr},
    {221, kFvNumber, 0.025, nullptr},
    {222, kFvNumber, 0.04363323129985824, nullptr},
    {223, kFvNumber, 0.005, nullptr},
    {224, kFvNumber, 0.025, nullptr},
    {225, kFvNumber, 0.01, nullptr},
    {226, kFvNumber, 4, nullptr},
    {227, kFvNumber, 0.017453292519943295, nullptr},
    {228, kFvNumber, 0.005, nullptr},
    {229, kFvNumber, 1.5, nullptr},
    {230, kFvNumber, 1.5, nullptr},
    {231, kFvNumber, 1.5, nullptr},
    {232, kFvNumber, 12, nullptr},
    {233, kFvNumber, 30, nullptr},
    {234, kFvText, 0, "_alpha.png"},
    {235, kFvNumber, 0, nullptr},
    {236, kFvNumber, 180, nullptr},
    {237, kFvNumber, -90, nullptr},
    {238, kFvNumber, 5, nullptr},
    {239, kFvNumber, 1, nullptr},
    {241, kFvNumber, 1, nullptr},
    {244, kFvNumber, 0, nullptr},
    {245, kFvNumber, 0, nullptr},
    {246, kFvNumber, 2, nullptr},
    {247, kFvNumber, 1, nullptr},
    {248, kFvNumber, 0, nullptr},
    {249, kFvNumber, 10, nullptr},
    {250, kFvNumber, 24, nullptr},
    {251, kFvNumber, 0, nullptr},
    {252, kFvNumber, 0, nullptr},
    {253, kFvNumber, 0, nullptr},
    {254, kFvNumber, 0, nullptr},
    {255, kFvNumber, 100, nullptr},
    {256, kFvNumber, 1, nullptr},
    {257, kFvNumber, 0.15, nullptr},
    {258, kFvNumber, 0.25, nullptr},
    {259, kFvNumber, 20, nullptr},
    {260, kFvNumber, 1, nullptr},
    {261, kFvNumber, 4, nullptr},
    {262, kFvNumber, 1, nullptr},
    {263, kFvNumber, 1, nullptr},
    {264, kFvNumber, 1, nullptr},
    {265, kFvText, 0, "Redistort"},
    {266, kFvNumber, 0.75, nullptr},
    {267, kFvNumber, 1, nullptr},
    {268, kFvNumber, 1, nullptr},
    {269, kFvNumber, 2, nullptr},
    {270, kFvNumber, 0, nullptr},
    {271, kFvNumber, 2, nullptr},
    {272, kFvNumber, 2, nullptr},
    {273, kFvNumber, 12, nullptr},
    {274, kFvNumber, 4, nullptr},
    {275, kFvNumber, 8, nullptr},
    {276, kFvNumber, 0, nullptr},
    {-1, kFvCleanup, 0, nullptr},
    {284, kFvNumber, 0, nullptr},
    {285, kFvNumber, 0, nullptr},
    {286, kFvNumber, 0, nullptr},
    {287, kFvNumber, 0, nullptr},
    {288, kFvNumber, 1, nullptr},
    {289, kFvNumber, 0.005, nullptr},
    {290, kFvNumber, 0.075, nullptr},
    {291, kFvNumber, 0.5, nullptr},
    {292, kFvNumber, 8, nullptr},
    {293, kFvNumber, 0, nullptr},
    {294, kFvNumber, 1, nullptr},
    {295, kFvNumber, 1, nullptr},
    {296, kFvNumber, 0, nullptr},
    {297, kFvNumber, 0, nullptr},
    {298, kFvNumber, 1, nullptr},
    {299, kFvNumber, 1, nullptr},
    {300, kFvText, 0, ""},
    {301, kFvNumber, 0.25, nullptr},
    {302, kFvNumber, 0, nullptr},
    {303, kFvNumber, 0.07, nullptr},
    {304, kFvNumber, 0.03, nullptr},
    {306, kFvNumber, 4096, nullptr},
    {307, kFvNumber, 4096, nullptr},
    {308, kFvNumber, 3, nullptr},
    {309, kFvNumber, 0, nullptr},
    {310, kFvNumber, 0, nullptr},
    {311, kFvNumber, 0, nullptr},
    {312, kFvNumber, 1, nullptr},
    {313, kFvNumber, 2, nullptr},
    {314, kFvNumber, -1, nullptr},
    {315, kFvNumber, 0, nullptr},
    {317, kFvNumber, 0, nullptr},
    {318, kFvNumber, 3, nullptr},
    {320, kFvNumber, 0.005, nullptr},
    {321, kFvNumber, 0, nullptr},
    {322, kFvText, 0, ""},
    {323, kFvNumber, 0, nullptr},
    {324, kFvNumber, 1, nullptr},
    {325, kFvNumber, 1, nullptr},
    {326, kFvNumber, 1, nullptr},
    {327, kFvNumber, 24, nullptr},
    {328, kFvNumber, 1, nullptr},
    {329, kFvNumber, 1, nullptr},
    {330, kFvNumber, 45, nullptr},
    {332, kFvNumber, 3, nullptr},
    {333, kFvNumber, 0, nullptr},
    {334, kFvNumber, 22, nullptr},
    {335, kFvNumber, 22, nullptr},
    {336, kFvNumber, 2, nullptr},
    {337, kFvNumber, 2, nullptr},
    {338, kFvNumber, 1, nullptr},
    {339, kFvNumber, 1, nullptr},
    {340, kFvMachine, 0, nullptr},
    {341, kFvNumber, 1, nullptr},
    {342, kFvNumber, 0, nullptr},
    {343, kFvNumber, 0, nullptr},
    {344, kFvNumber, -1, nullptr},
    {345, kFvNumber, 1, nullptr},
    {346, kFvNumber, 2.5, nullptr},
    {347, kFvNumber, 12, nullptr},
    {348, kFvNumber, 100, nullptr},
    {349, kFvNumber, 5, nullptr},
    {350, kFvNumber, 1, nullptr},
    {351, kFvNumber, 64, nullptr},
    {352, kFvNumber, 10, nullptr},
    {353, kFvNumber, 40, nullptr},
    {354, kFvNumber, 1, nullptr},
    {355, kFvNumber, 0.02, nullptr},
    {356, kFvNumber, 0.0005, nullptr},
    {357, kFvNumber, 0.06, nullptr},
    {358, kFvNumber, 2000, nullptr},
    {359, kFvNumber, 200, nullptr},
    {362, kFvMachine, 0, nullptr},
    {363, kFvMachine, 0, nullptr},
    {364, kFvNumber, 1, nullptr},
    {365, kFvNumber, 1, nullptr},
    {366, kFvNumber, 0, nullptr},
    {367, kFvNumber, 0.01, nullptr},
    {368, kFvNumber, 0, nullptr},
    {369, kFvNumber, 0, nullptr},
    {370, kFvNumber, 0, nullptr},
    {371, kFvNumber, 1, nullptr},
    {372, kFvNumber, 48, nullptr},
    {373, kFvText, 0, ""},
    {374, kFvNumber, 200, nullptr},
    {375, kFvNumber, 0, nullptr},
    {376, kFvNumber, 15, nullptr},
    {377, kFvNumber, 0, nullptr},
    {378, kFvNumber, 0, nullptr},
    {379, kFvNumber, 1, nullptr},
    {380, kFvNumber, 1, nullptr},
    {381, kFvNumber, 0, nullptr},
    {382, kFvNumber, -1, nullptr},
    {383, kFvNumber, 1, nullptr},
    {384, kFvNumber, 1, nullptr},
    {385, kFvNumber, 0.005, nullptr},
    {386, kFvNumber, 0, nullptr},
    {387, kFvNumber, 0, nullptr},
    {388, kFvNumber, 0, nullptr},
    {389, kFvNumber, 7, nullptr},
    {390, kFvNumber, 4, nullptr},
    {391, kFvNumber, 1, nullptr},
    {393, kFvNumber, 96, nullptr},
    {394, kFvNumber, 96, nullptr},
    {395, kFvNumber, 12, nullptr},
    {396, kFvNumber, 12, nullptr},
    {397, kFvNumber, 0.002, nullptr},
    {398, kFvNumber, 10, nullptr},
    {399, kFvNumber, 0.005, nullptr},
    {400, kFvNumber, 0.002, nullptr},
    {401, kFvSingle, 0.07, nullptr},
    {402, kFvSingle, 0.02, nullptr},
    {403, kFvNumber, 0.01, nullptr},
    {404, kFvNumber, 0.2, nullptr},
    {405, kFvText, 0, ""},
    {406, kFvNumber, 0, nullptr},
    {407, kFvNumber, 0, nullptr},
    {409, kFvNumber, 0, nullptr},
    {410, kFvNumber, 0, nullptr},
    {411, kFvNumber, 0, nullptr},
    {412, kFvNumber, 4, nullptr},
    {413, kFvNumber, -1, nullptr},
    {414, kFvNumber, 1, nullptr},
    {415, kFvNumber, 0, nullptr},
    {416, kFvNumber, 1, nullptr},
    {417, kFvText, 0, "NormSupv"},
    {418, kFvNumber, 0, nullptr},
    {421, kFvNumber, 0, nullptr},
    {420, kFvNumber, 0, nullptr},
    {422, kFvNumber, 0, nullptr},
    {423, kFvNumber, 0, nullptr},
    {424, kFvNumber, 2048, nullptr},
    {425, kFvNumber, 5120, nullptr},
    {426, kFvNumber, 3, nullptr},
    {427, kFvNumber, 1, nullptr},
    {428, kFvNumber, 4, nullptr},
    {429, kFvNumber, 0, nullptr},
    {430, kFvNumber, 6, nullptr},
    {431, kFvNumber, 1, nullptr},
    {432, kFvNumber, 10, nullptr},
    {433, kFvNumber, 1, nullptr},
    {434, kFvNumber, 12, nullptr},
    {435, kFvNumber, 12, nullptr},
    {438, kFvNumber, 19, nullptr},
    {436, kFvNumber, 6, nullptr},
    {437, kFvNumber, 4, nullptr},
    {439, kFvNumber, 0, nullptr},
    {440, kFvNumber, 1, nullptr},
    {441, kFvText, 0, "23.976 24 25 29.97 30 59.94 50 60 119.88 239.76"},
    {442, kFvNumber, 144, nullptr},
    {443, kFvNumber, 144, nullptr},
    {444, kFvNumber, 16, nullptr},
    {445, kFvNumber, 16, nullptr},
    {446, kFvMachine, 0, nullptr},
    {447, kFvNumber, 1, nullptr},
    {448, kFvText, 0, "none"},
    {449, kFvText, 0, "none"},
    {450, kFvText, 0, "none"},
    {451, kFvText, 0, ""},
    {452, kFvText, 0, "none"},
    {453, kFvNumber, 1, nullptr},
    {454, kFvNumber, 1, nullptr},
    {455, kFvNumber, 1, nullptr},
    {459, kFvNumber, 1252, nullptr},
    {461, kFvText, 0, ""},
    {462, kFvNumber, 1, nullptr},
    {463, kFvNumber, 1, nullptr},
    {464, kFvNumber, 0, nullptr},
    {465, kFvNumber, 400, nullptr},
    {466, kFvNumber, 1, nullptr},
    {467, kFvNumber, -1, nullptr},
    {468, kFvNumber, 0, nullptr},
    {476, kFvNumber, 3, nullptr},
    {477, kFvNumber, 20680, nullptr},
    {478, kFvNumber, 1, nullptr},
    {479, kFvNumber, 1, nullptr},
    {480, kFvNumber, 1, nullptr},
    {481, kFvNumber, 1, nullptr},
    {482, kFvNumber, 0, nullptr},
    {483, kFvNumber, 1, nullptr},
    {484, kFvNumber, 1, nullptr},
    {485, kFvNumber, 1, nullptr},
    {486, kFvNumber, 1, nullptr},
    {487, kFvNumber, 0, nullptr},
    {488, kFvNumber, 1, nullptr},
    {489, kFvNumber, 0.44, nullptr},
    {490, kFvNumber, 0.5, nullptr},
    {491, kFvNumber, 1, nullptr},
    {492, kFvNumber, 0, nullptr},
    {494, kFvText, 0, ""},
    {495, kFvText, 0, "Post-Solve Script"},
    {496, kFvNumber, -1, nullptr},
    {497, kFvNumber, 1, nullptr},
    {498, kFvNumber, -1, nullptr},
    {499, kFvNumber, -1, nullptr},  // unanswered: consent is the user's own answer
    {500, kFvNumber, 23, nullptr},
    {501, kFvNumber, 23, nullptr},
    {502, kFvNumber, 203, nullptr},
    {503, kFvNumber, -1, nullptr},
    {504, kFvNumber, 0, nullptr},
};
// clang-format on

// The width of the main display in points; 0 without a display.
int MainDisplayWidth() {
  RECT r{};
  // Zero lies below every threshold in MachineValue, so a run without a display gets the
  // small-screen values, such as 0 for id 30 and 2 for id 340.
  if (!GetDisplaysBounds(&r, FALSE)) return 0;
  // Taken as a difference because the left edge need not be 0: edges at -1440 and 0 give a width
  // of 1440.
  return r.right - r.left;
}

// Worked out anew on each call, so the factory value of these ids can change when the display or
// the scroll setting does. Each id marked kFvMachine needs a case here unless 0 is the right
// answer for it.
double MachineValue(int id) {
  switch (id) {
    case 30:  // Tracker line width
      // A display 1440 points wide gives 2 here and 1 for ids 53 and 94, yet still the smaller
      // handle and hit sizes below, which change only at 3000.
      return MainDisplayWidth() >= 1301 ? 2 : 0;
    case 53:  // Wider tracker-panel view
    case 94:  // Wider Phase rims
      return MainDisplayWidth() >= 1301 ? 1 : 0;
    case 340:  // Tracker handle size
    case 362:  // Tracker handle slop
      // Both ids share one rule, so the size and the slop stay equal by default: 2 on a display of
      // 2560 points, 3 on one of 3008.
      return MainDisplayWidth() >= 3000 ? 3 : 2;
    case 363:  // Line hit tolerance
      return MainDisplayWidth() >= 3000 ? 5 : 4;
    case 446:  // Reverse Mouse Wheel
      return IsNaturalScrollDirection() ? 1 : 0;
    case 116:  // Max RAM Cache GB: 0 lets the program choose
    default:
      return 0;
  }
}

// The single way from a row to its number, used both by FactoryNumber and by WriteDefaultPrefs, so
// that a queried default agrees with a written one before any conversion to the stored kind. A
// text row gives the 0 in its number field.
double NumberOf(const FactoryValue& f) {
  // Going through float keeps the rounding of a single-precision constant: 0.07 becomes about
  // 0.0700000003 as a double. Comparing such a preference with a plain 0.07 would find a
  // difference.
  if (f.kind == kFvSingle) return static_cast<double>(static_cast<float>(f.number));
  if (f.kind == kFvMachine) return MachineValue(f.id);
  return f.number;
}

// A value is either a path below the user folder or a fixed text, chosen by whether userSubfolder
// is null. In the second case text must not be null, as it is used without a test.
struct FolderDefault {
  const char* name;
  const char* userSubfolder;  // under the user folder; null: `text` as is
  const char* text;
  int makeDir;                // 1: created before the value, 2: after
};

// The row order is also the order of FolderValueNames. The array size is fixed by
// kFolderValueCount, so a new row needs the count raised, and a count that is too high leaves rows
// with null names at the end. The markers in angle brackets are stored as they stand; nothing here
// replaces them.
const FolderDefault kFolderDefaults[kFolderValueCount] = {
    {"Batch In", "BatchIn", nullptr, 0},
    {"Batch Out", "BatchOut", nullptr, 0},
    {"Image", nullptr, "", 0},
    {"Scenes", nullptr, "", 0},
    {"Imports", nullptr, "", 0},
    {"Exports", "ExportOut", nullptr, 0},
    {"Previews", "Previews", nullptr, 0},
    {"Scripts", nullptr, "", 0},
    {"Phase Library", "PhaseLibrary", nullptr, 0},
    {"Disk Cache", nullptr, "", 0},
    {"Mesh Deduplication Area", "MeshDeDupe", nullptr, 1},
    {"Upload storage (obsolete)", "SubImage Upload", nullptr, 0},
    {"Prepset Library", "PrepSetLibrary", nullptr, 2},
    {"Mask ML Masks", nullptr, "<SCENEDIR>/VuvaRI/<SHOTNAME>_<MASKLAYER>_<STARTFRAME>.png", 0},
    {"Multi-Export Files", nullptr, "<EXPORTS>/<SHOTNAME>", 0},
    {"Projects", nullptr, "", 0},
};

// Searches the main table first and the extra definitions after it, so an id present in both takes
// its kind from the main table. A result of 0 means the map does not define the id, and
// WriteDefaultPrefs relies on that to skip the row.
int KindOf(int id) {
  for (const PrefTableRow& row : kPrefTable)
    if (row.id == id) return row.kind;
  for (const PrefExtraDef& def : kPrefExtraDefs)
    if (def.id == id) return def.kind;
  return 0;
}

// These three kinds are all written with SetString; a further kind that is stored as text has to
// be added here, or its default would be written as an integer.
bool IsTextKind(int kind) { return kind == PK_TEXT || kind == PK_MODEL || kind == PK_COMPRESSION; }

// Rebuilds the list of names and writes one folder value for each row of the table. It runs inside
// the transaction that WriteDefaultPrefs holds open, and uses UserFolder as it is at that moment,
// so a later change of the user folder does not alter values already written.
void WriteFolderValues(WFPrefs* prefs) {
  // The names are the table's own constants: nothing to copy or to free,
  // however often the defaults are written.
  FolderValueNames.Clear();
  // The list was emptied just before, so writing the defaults twice does not double the names. All
  // names are in place before the first folder value is set.
  for (const FolderDefault& f : kFolderDefaults) FolderValueNames.Add(f.name);
  for (const FolderDefault& f : kFolderDefaults) {
    Str text;
    if (f.userSubfolder) {
      // With a user folder of /home/u, the row for "Batch In" gives /home/u/BatchIn. A null
      // UserFolder counts as empty text, which leaves a path that starts at the root.
      text.Set(UserFolder ? UserFolder : "");
      text.Append("/");
      text.Append(f.userSubfolder);
    } else {
      text.Set(f.text);
    }
    // Failures to make the folders are ignored: the users of the folders
    // report them when they need them.
    if (f.makeDir == 1) MakeFolder(text.Text());
    // Stored whether or not the folder exists; for most rows no folder is made at all, and only
    // the two rows with a nonzero makeDir call MakeFolder.
    prefs->SetFolderPref(f.name, text);
    if (f.makeDir == 2) MakeFolder(text.Text());
  }
}

}  // namespace

// Looks through the table first and falls back on the cleanup defaults, which have no rows of
// their own there. An unknown id and a text preference both give 0, so the result alone does not
// tell a factory value of 0 from a missing one. The number comes back as the table has it, without
// the cut to an integer that writing may apply.
double FactoryNumber(int id) {
  for (const FactoryValue& f : kFactoryValues)
    if (f.id == id && f.kind != kFvText) return NumberOf(f);
  // A newly constructed CleanupParams holds the cleanup defaults, the same source that
  // WriteDefaultPrefs saves from, so the two cannot drift apart. A cleanup preference added there
  // needs its own case below to be found.
  CleanupParams cleanup;
  switch (id) {
    case kPrefCleanupBadFrameThres: return cleanup.badFrameThres;
    case kPrefCleanupBadFraction: return cleanup.badFraction;
    case kPrefCleanupTotalErrThres: return cleanup.totalErrThres;
    case kPrefCleanupMinFrames: return cleanup.minFrames;
    case kPrefCleanupMinShift: return cleanup.minShift;
    case kPrefCleanupFixes: return cleanup.fixes;
    case kPrefCleanupShowing: return cleanup.showing;
    default: return 0;
  }
}

// Null means that the table has no text row for the id, while an empty string is a real factory
// value, so callers have to tell the two apart. The result is a constant of the table and must not
// be freed.
const char* FactoryText(int id) {
  for (const FactoryValue& f : kFactoryValues)
    if (f.id == id && f.kind == kFvText) return f.text;
  return nullptr;
}

namespace {
// The link to the code that uses the preferences. Each call tests its member first, so a hook that
// is not set is passed over without an error.
PrefsUseHook gPrefsUse;

void ApplyPreferences() {
  if (gPrefsUse.apply) gPrefsUse.apply();
}
}  // namespace

// Replaces all hooks at once: a member left empty in the new set switches off the one installed
// before.
void InstallPrefsUse(const PrefsUseHook& hook) { gPrefsUse = hook; }

// Gives other files a way to the apply step, since ApplyPreferences and gPrefsUse are visible only
// here.
void ApplyPrefsThroughHook() { ApplyPreferences(); }

// Does the same room reset as the kFvRooms row, but by itself, with no transaction opened around
// it here.
void ReloadFactoryRoomsThroughHook(int source) {
  if (gPrefsUse.reloadFactoryRooms) gPrefsUse.reloadFactoryRooms(source);
}

// Writes every factory value into the given source, replacing what the user had set for those
// preferences. TheWFPStore must already exist, as it is used without a test. Everything between
// Begin and Accept forms one change, and there is no early return in between that would leave the
// transaction open.
void WriteDefaultPrefs(int source) {
  WFPrefs prefs(source);
  WFPStore* store = TheWFPStore;
  store->Begin(kDefaultsTag);
  // Comes before the first setter so that the groups are there when the values arrive.
  prefs.CreateGroups();
  for (const FactoryValue& f : kFactoryValues) {
    // The two marker kinds are handled before the lookup by id: their id of -1 is no preference,
    // so KindOf would give 0 and the step would be skipped.
    if (f.kind == kFvRooms) {
      if (gPrefsUse.reloadFactoryRooms) gPrefsUse.reloadFactoryRooms(source);
      continue;
    }
    if (f.kind == kFvCleanup) {
      // A temporary with the default settings writes the cleanup preferences itself, which keeps
      // their values out of the table.
      CleanupParams().SaveToPrefs(&prefs);
      continue;
    }
    int kind = KindOf(f.id);
    if (kind == 0) continue;  // not defined: the setters would skip it
    // The map's kind has the last word over the table's. A numeric row whose id the map stores as
    // text is written as empty text, and a text row whose id is numeric is written as its 0.
    // Numbers and angles keep their fraction; the remaining kinds are cut toward zero, so 0.75
    // would be stored as 0.
    if (IsTextKind(kind))
      prefs.SetString(f.kind == kFvText ? f.text : "", f.id);
    else if (kind == PK_NUMBER || kind == PK_ANGLE)
      prefs.SetDouble(f.id, NumberOf(f));
    else
      prefs.SetInt(static_cast<int>(NumberOf(f)), f.id);
  }
  WriteFolderValues(&prefs);
  // Colours have their factory values in the colour table itself and are addressed by the row's
  // number, not by a preference id.
  for (const ColorTableRow& row : kColorTable) prefs.SetColor(row.factory, PREF_COLOR, row.number);
  // Closes the transaction before anything is applied, so the hook sees the complete set of
  // defaults and not a half-written one.
  store->Accept("Reset Preferences");
  // Only the user's source affects the running program; resetting another source changes stored
  // values alone. The test of TheWFPrefs skips the apply step when the program's own preferences
  // do not exist yet.
  if (source == WFSRC_USER && TheWFPrefs) ApplyPreferences();
}

// Merges from the built-in source into the given one, never the other way round, and then applies
// the result under the same rule as WriteDefaultPrefs: only for the user's source. Unlike the
// reset, it writes no factory values from the table and opens no transaction of its own.
void SyncPrefsWithBuiltin(int source) {
  WFPrefs prefs(source);
  prefs.MergePreferencesFrom(WFSRC_BUILTIN);
  if (source == WFSRC_USER) ApplyPreferences();
}
