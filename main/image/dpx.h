// DPX files, read and written without a library. The reader takes RGB and
// RGBA images of one element: 8, 10 (filled words), 12 (filled or packed),
// 16 and 32-bit float samples, in either byte order. The writer writes one
// buffer per file (10-bit words, 8-bit RGBA, 16-bit or float, little-endian)
// or packed 8-bit frames as big-endian 10-bit words to numbered files.
#pragma once

#include "image/movieout.h"
#include "image/reader.h"

class ImgBuffer;

// The caption of the reader's messages.
constexpr const char* kDPXReaderCaption = "Quillmere DPX File Format Reader";
constexpr const char* kDPXWriterCaption = "Quillmere DPX File Format Writer";

// A new buffer (count 0), or null after reporting why: in a message box on
// the main thread, in the error log on any other (a modal box there would
// deadlock against a main thread that waits for the read). Uses all three
// read options: keep alpha, the depth kind (-1 as the file), the range
// adjustment (float files: white level 2^(r/2) when r is not 0).
ImgBuffer* ReadDPXFile(const char* path, const ReadOptions* options);

// The reader proper: the buffer, or null with *error set to the reason
// ("Could not open file", "Bad magic number, not a DPX file", ...). No
// message is shown.
ImgBuffer* ReadDPXPacked(const char* path, const ReadOptions* options, const char** error);

// The remembered squish default of new DPX writers (0 at start); the
// settings question sets it.
extern int DPXSquishDefault;

class DPXMovieOutput : public BaseMovieOutput {
public:
  DPXMovieOutput();
  // RGB set, alpha and depth clear.
  int AcceptsJob(const SaveSeqJob* job) override;
  // Alpha clear or RGB set.
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Path, size, pixel aspect, alpha flag and the squish flag from
  // "dpx: %d" ("none" 0, other text the remembered default). 0 for an
  // output path of 260 characters or more.
  int Configure(const SaveSeqJob* job) override;
  // One little-endian file: float, 16-bit, 8-bit RGBA or 10-bit words by
  // the buffer's depth, the alpha flag and the squish flag. 0 when the file
  // cannot be made or a write is short (what was written stays).
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  // A big-endian 10-bit file at the output path with its extension made
  // "dpx"; the frame number of the path steps only after the file was made.
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  int Finish() override;
  // Parses the settings; with an owner window asks the squish question
  // (Yes, No, Cancel) and rewrites the settings as "dpx: %d".
  void EditSettings(HWND owner, Str* settings) override;
  int HasSettings() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  int Squish() const { return squish; }

private:
  float pixelAspect = 1.0f;
  int32_t squish;
  int32_t alphaFlag = 0;
};

// The yes/no settings question shared by the writers with one flag:
// parses `settings` by `pattern` (for example "dpx: %d") into *flag ("none"
// 0, a match its number, else *remembered); with an owner window asks
// `question` with "(yes)" or "(no)" appended and, unless cancelled, sets the
// flag, rewrites the settings by the pattern and stores the flag in
// *remembered.
void AskFlagSetting(HWND owner, Str* settings, const char* pattern, const char* question,
                    const char* caption, int* remembered, int32_t* flag);
// The settings parse alone.
int ParseFlagSetting(const char* settings, const char* pattern, int remembered);
