// The static tables behind the preference map: the preference table (the
// rows the preferences panel lays out, one per preference, header or
// button), the further preference definitions the panel does not show, and
// the colour table that names the colours of the colour list. Everything
// else names a preference by its id and a colour by its colour number from
// these tables; ids and colour numbers are a file format.
#pragma once

// Row kinds of the preference table.
enum PrefKind {
  PK_TEXT = 1,
  PK_INT = 2,
  PK_NUMBER = 3,
  PK_ANGLE = 6,        // stored in radians, shown in degrees
  PK_CHECK = 7,        // 0 or 1
  PK_BUTTON = 10,      // no id, no value
  PK_HEADER = 11,      // section header, no id
  PK_CHOICE = 12,      // an integer
  PK_MODEL = 14,       // network-model name (text)
  PK_COMPRESSION = 17, // compression name (text)
};

// One row of the preference table, in the panel engine's field order.
struct PrefTableRow {
  int panelFlags;      // 0 in every row (panel engine input)
  int panelIn[3];      // -1 in every row (panel engine inputs)
  int kind;            // PrefKind
  int id;              // -1 for headers and buttons
  const char* key;     // the name scripts and the listener use
  const char* name;    // panel label and value name in the group preset
  // Integers and numbers: "min max [step [displayFactor [extra]]]"; angles:
  // limits in degrees; choices: "a|b|c" (stored as the position) or
  // "value=text|..."; buttons, model and compression names: the number the
  // panel picks its action or list by.
  const char* range;
  const char* defaultText;  // what the panel shows as default (display units)
  const char* tooltip;
  const char* group;
};

// A preference the panel does not show (no key).
struct PrefExtraDef {
  int id;
  const char* name;
  const char* group;
  int kind;  // PK_INT or PK_NUMBER
  const char* tooltip;
};

struct ColorTableRow {
  int number;   // value `number` of the colour group holds this colour
  int flags;    // 0 in every row
  const char* name;
  int factory;  // 0x00BBGGRR
};

constexpr int kPreferenceTableRows = 413;
constexpr int kPreferenceExtraDefs = 18;
constexpr int kColorTableRows = 393;

extern const PrefTableRow kPrefTable[kPreferenceTableRows];
extern const PrefExtraDef kPrefExtraDefs[kPreferenceExtraDefs];
// In the order the preferences panel lists the colours.
extern const ColorTableRow kColorTable[kColorTableRows];

// The first row with that key (two rows share "oglcam"); null when none.
const PrefTableRow* FindPrefRowByKey(const char* key);
