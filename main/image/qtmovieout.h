// QTMovieOutput: the writer of one movie file (".mov" QuickTime or ".mp4"
// MPEG-4) instead of an image sequence. It keeps the movie settings (codec,
// quality, bit rate, colour space) in the settings text
// "qtmov: <codec>,quality,bitrate,colour", packs each buffer or raw frame
// into the movie writer's A, R, G, B rows and hands them over in order.
#pragma once

#include <memory>

#include "core/base/str.h"
#include "image/movieout.h"

class AVMovieWriter;
class QilI;

// The settings of a movie output.
struct QTMovieSettings {
  Str codec = "h264";       // codec id
  int32_t quality = 75;     // 0..100, the "jpeg" codec only
  double bitRate = 16000;   // kbit/s: "h264", "hevc", "hevcalpha"
  int32_t colourSpace = -1; // -1 none, 0..5 the colour table
};
// The last-used settings of this run (not saved); new outputs start from
// them and the settings dialog replaces them.
extern QTMovieSettings LastQTMovieSettings;

// One row of the codec list of a container.
struct QTCodecRow {
  const char* shownName;
  const char* codecId;
  int spinner;  // 0 none, 1 quality, 2 bit rate
};
// The codec list of the container, in the order of the dialog.
const QTCodecRow* QTCodecList(int mp4, int* count);

class QTMovieOutput : public BaseMovieOutput {
public:
  explicit QTMovieOutput(int mp4);
  // Finishes a movie still being written.
  ~QTMovieOutput() override;

  // Colour set, alpha and depth clear.
  int AcceptsJob(const SaveSeqJob* job) override;
  // Reads the job's settings; alpha only with colour and a ProRes 4444
  // codec.
  int AcceptsChannels(const SaveSeqJob* job) override;
  // Reads the settings (ProRes becomes "h264" in MPEG-4) and opens the movie
  // writer; its result. The job is kept (not owned) until Finish.
  int Configure(const SaveSeqJob* job) override;
  // Appends the buffer as the next frame (the path is not used). The first
  // frame fixes the movie's layout: 16-bit for a 16-bit or float buffer
  // under ProRes, else 8-bit; four channels with alpha. Every later frame is
  // packed into that same layout, whatever its own depth, and a buffer
  // smaller than the movie fills only its own part (the rest black).
  int WriteStill(const char* path, ImgBuffer* buffer) override;
  // Appends width x height R, G, B, A pixels, rows bottom-up, in the fixed
  // layout (8-bit three channels when it is the first frame).
  int WriteFrame(const uint8_t* pixels, int maxValue) override;
  // Completes the movie; 0 when there was no writer or it failed.
  int Finish() override;
  // Reads the settings; with an owner window runs the settings dialog and,
  // unless it was cancelled, rewrites the text and the last-used settings.
  void EditSettings(HWND owner, Str* settings) override;
  int HasSettings() override;
  int IsMovie() override;
  int IsSequence() override;
  int SupportsAlpha() override;
  const char* DefaultExtension() override;

  const QTMovieSettings& Settings() const { return settings; }
  QTMovieSettings& MutableSettings() { return settings; }
  int IsMP4() const { return mp4; }
  // The writer while a movie is open (tests read its time base).
  AVMovieWriter* Writer() const { return writer.get(); }
  // Bits (8 or 16) and channels of the fixed layout; 0 before the first frame.
  int FrameBits() const { return frameBits; }
  int FrameChannels() const { return frameChannels; }

  // Parses "qtmov: <%60[^>]>,%d,%lg,%d"; counts when codec and quality were
  // read; missing later fields keep their values. False leaves all alone.
  bool ReadSettings(const char* text);
  // The settings as their text.
  void FormatSettings(Str* out) const;

private:
  bool FixLayout(ImgBuffer* buffer);

  QilI* scene = nullptr;
  const SaveSeqJob* job = nullptr;
  int32_t rowBytes = 0;
  std::unique_ptr<AVMovieWriter> writer;
  QTMovieSettings settings;
  int32_t isProRes = 0;
  int32_t isProRes4444 = 0;
  int32_t mp4 = 0;
  int32_t frameBits = 0, frameChannels = 0;
};

BaseMovieOutput* CreateQTMovieOutput(int mp4);

// The settings dialog of a movie output: 1 OK, 2 cancelled, 0 closed. Set
// by the dialog's module at start-up; without it an owner window changes
// nothing (as a cancel).
extern int (*RunQTMovieSettingsDialog)(HWND owner, QTMovieOutput* output);
