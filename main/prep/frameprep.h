// Frame preparation: one frame image, as the shot's reader delivered it,
// through every preprocessor stage its spec asks for, field by field for
// interlaced shots. The stages never touch the scene: the spec says it all.
//
// Remove order (distortion removed): denoise, mirror, colour map, luma and
// chroma blur, high-pass, blur, then the geometry (a warp, or down-rez
// halvings, padding and the ROI crop), colour pass, curves, channel,
// invert and the storage format. Apply order: the geometry first, then the
// same stages without high-pass and halving.
//
// Ownership: the image is the caller's to keep when *borrowed. The result
// is owned by the caller, except that it is the input itself when nothing
// changed a borrowed input: callers compare the two. A stage whose result
// cannot be had (the denoiser out of work memory) is left out.
#pragma once

#include "image/fetchspec.h"
#include "core/base/win32.h"

class ImgBuffer;
class QilI;

// The holder of one call: an owned copy of the spec.
class FramePrep {
 public:
  explicit FramePrep(const FetchSpec& spec) : holder{new FetchSpec(spec)} {}
  ~FramePrep() { delete holder.spec; }
  FramePrep(const FramePrep&) = delete;
  FramePrep& operator=(const FramePrep&) = delete;

  PrepSpecHolder holder;
};

// The finished image (flags: PREP_BYPASS, PREP_PADDED, PREP_BEFORE_CURVES).
// parallel lets the row stages use the process pool.
ImgBuffer* PrepareFrame(PrepSpecHolder* holder, int parallel, ImgBuffer* image, int* borrowed, int flags);
ImgBuffer* PrepareFrameForSpec(const FetchSpec& spec, int parallel, ImgBuffer* image, int* borrowed, int flags);
// The spec of (shot, frame) at the full stage.
ImgBuffer* PrepareShotFrame(QilI* scene, int parallel, int shot, int frame, ImgBuffer* image, int* borrowed,
                            int flags);
// The fetch hook's form: consumes the image unless keepInput.
ImgBuffer* PrepareFrameHook(PrepSpecHolder* holder, int parallel, ImgBuffer* image, int keepInput);

// The two stage orders for one image; fieldIndex picks the stabiliser
// values of the even (0) or odd (1) field.
ImgBuffer* PrepareImageRemove(PrepSpecHolder* holder, int parallel, ImgBuffer* image, int* borrowed, int flags,
                              int fieldIndex);
ImgBuffer* PrepareImageApply(PrepSpecHolder* holder, int parallel, ImgBuffer* image, int* borrowed, int flags,
                             int fieldIndex);

// Rows parity, parity + 2, ... of a frame as an image of their own, of its
// channels and depth (float for half input). Single-channel frames split
// like colour ones, so each field of a grey interlaced shot keeps its rows.
ImgBuffer* SplitField(ImgBuffer* frame, int parity);
// The field image's bounds into rows parity + 2 y of the destination.
void MergeField(ImgBuffer* dest, ImgBuffer* field, int parity);
// One down-rez round over the working rectangle (halved in place): 2 x 2
// averages, rounding down on integer rows; an empty frame of half the size
// when the halved rectangle has no area.
ImgBuffer* HalveImage(ImgBuffer* image, int* borrowed, RECT* work);
