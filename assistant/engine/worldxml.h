// The rule world as an XML file: the saved world of the user folder and
// the ground-rules files share the format. Line 2 holds the root element
// "RCLWorld" with every header attribute, which ReadRulesFileHeader reads
// without parsing the file.
#pragma once

#include <cstdint>
#include <string>

// Files with more elements than this are refused unread: the reader keeps
// a node of some hundred bytes for each, so 16 MiB of "<a/>" would take
// gigabytes.
constexpr int kMaxWorldElements = 1000000;
// A world's file may be larger than the program's other documents: a
// hundred thousand one-word rules take 17 MB. Its trees nest as deep as a
// parse may (with the elements that hold them).
constexpr long kMaxWorldBytes = 64L << 20;
constexpr int kMaxWorldDepth = 3100;
// Rule numbers from a file at or past this read as missing names (the rule
// gets the next free one): every new rule is numbered one above the
// highest, which must not run past 32 bits.
constexpr int32_t kMaxFiledRuleNumber = 1 << 30;

// The "rules_version" of a rules file (0 when the file or the value is
// missing); the three times 0 unless found.
double ReadRulesFileHeader(const char* path, int64_t* groundTime, int64_t* houseSTime,
                           int64_t* houseUTime);

// Whether the word fits place k (0 to 3) of the body of a timer's stored
// value: "the" "time" (or "repetition", "action") "of" "timer", and the
// timer's number.
bool FitsTimerBody(int k, const char* word);

// The text of one attribute of a rules file's header ("" when missing).
std::string ReadRulesFileHeaderText(const char* path, const char* name);

// Whether the file reads as a rule world ("RCLWorld" with its "Rules") of
// this build or older; nothing is filed.
bool IsRuleWorldFile(const char* path);
