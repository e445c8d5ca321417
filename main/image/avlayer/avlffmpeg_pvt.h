// FFmpeg inside the movie layer only.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "image/avlayer/avlasset.h"
#include "image/avlayer/avlpixbuf.h"

// FFmpeg's own log lines stay off the console (once per process).
void AvlQuietLogs();
// A decoder for the track's coding, packets timed in `timeBase`; threads 0
// lets FFmpeg choose. Null when there is no decoder for it.
AVCodecContext* AvlOpenDecoder(const AvlFormatDesc& format, AVRational timeBase, int threads);

// Converts a decoded frame into a new pixel buffer of the pixel format
// (count 1); null on failure. `cache` keeps the scaler between calls.
AvlPixelBuffer* AvlConvertFrame(const AVFrame* frame, uint32_t pixelFormat, SwsContext** cache);
