// Blackmagic RAW metadata as text pairs: the library's metadata iterators
// of clips and frames, and the lens and shutter keys the program reads,
// derived from the camera's own texts.
#pragma once

#include "rawhost/braw/sdk/blackmagicrawapi.h"

class ImgMetadata;

// The library's variant and array functions, bound with the library.
struct BmdVariantFns {
  BmdVariantInitFn variantInit = nullptr;
  BmdSafeArrayGetVartypeFn arrayGetVartype = nullptr;
  BmdSafeArrayGetBoundFn arrayGetLBound = nullptr;
  BmdSafeArrayGetBoundFn arrayGetUBound = nullptr;
  BmdSafeArrayAccessDataFn arrayAccessData = nullptr;
};

constexpr int kBmdRomanBytes = 1024;

// The text in Mac OS Roman into out (NUL-terminated); false when a
// character has no Mac OS Roman form, the text is not UTF-8 or it does
// not fit.
bool BmdToRoman(BmdString text, char (&out)[kBmdRomanBytes]);

// Sets a pair in `list` for every entry of `it` (keys in Mac OS Roman, else
// "non-roman"), until the key or data query fails or the iterator cannot
// advance.
void AdvBmdMetadataToList(IBlackmagicRawMetadataIterator* it, const BmdVariantFns& fns,
                          ImgMetadata* list);

// Sets "focal", "focus", "fnumber", "anamorphicSqueeze", "shutter" and
// "exposure" from the camera's keys present in `list`.
void AdvBmdDeriveKeys(ImgMetadata* list);
