// ReadImageFile: the one entry point that turns the path of a single image
// file into a buffer. The format comes from the extension or, for a name
// without one, from the file's first bytes; that format's reader is called
// with the read options unchanged. Called on several fetcher threads at
// once.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "image/reader.h"

class ImgBuffer;

typedef ImgBuffer* (*ImageFileReader)(const char* path, const ReadOptions* options);

// A new buffer (count 0) or null. `kind`, when given and not empty,
// replaces the extension as the dispatch key (".tga"). An unidentified
// file is reported once in a message box ("Quillmere Image Reader") until
// another unidentified file has been reported.
ImgBuffer* ReadImageFile(const char* path, const ReadOptions* options, const char* kind);

// The dispatch key of a path ("" when unidentified or unreadable): the kind,
// else the extension, else the content test. With `head` non-null it
// receives the file's first 8 bytes (zeros past the end) for a content test.
void ImageDispatchKey(const char* path, const char* kind, Str* key, uint8_t* head);
// The key's format reader (keys compare ignoring case), or null.
ImageFileReader ImageReaderForKey(const char* key);
// The file-system half of ReadImageFile, for the formats that decode from
// memory (PNG): the file read whole into *out with its format's decoder,
// which gives the buffer ReadImageFile gives. False for other formats, and
// for files that do not open, do not read whole or are larger than
// kImageBytesLimit (ReadImageFile reads those as it decodes them, so no
// worker holds more than the limit for one frame).
constexpr int64_t kImageBytesLimit = int64_t{256} << 20;
bool LoadImageFileBytes(const char* path, FrameBytes* out);
// The caption of the unidentified-file message.
constexpr const char* kImageReaderCaption = "Quillmere Image Reader";
