// The per-frame computations of neural feature detection: a frame turned
// into normalised float layers, a layer evaluated tile by tile into one response map the size of the frame,
// and that map's peaks graded and thinned to the frame's blips.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ml/nneval.h"
#include "scene/types/datatypes.h"

class ImgBuffer;

// Whether frames can be prepared for a network of this many input channels
// on this channel axis: one channel, or three on axis 1 or 3.
bool NNInputLayoutSupported(int channels, int channelAxis);

// The frame as the network's input, each sample v (0 black, 1 white) as
// 254 v - 127: one channel, one grey layer of (R + 2G + B) / 4; three on
// channel axis 3, rows of interleaved R, G, B; three on axis 1, an R, a G
// and a B layer one after another. Layers are Wid() x Hei(). False for
// another layout.
bool PrepareNNLayers(ImgBuffer* frame, int channels, int channelAxis, std::vector<float>* layers);

// The input tile of a model: its output tile grown by the kernel, made to
// the model's parity when it asks for one.
void NNInputTileSize(const NNModelInfo& model, int* tw, int* th);

// Evaluates the one-channel layer (W x H floats) in tiles of tw x th input
// samples, batched by tilesPerBatch (0: all at once), into out (W x H, zero
// in the margin). tensor is the caller's reusable input tensor. 1, or 0
// with the error text set.
int EvalTiledNN(NNEvaluator* e, const float* layer, int W, int H, int tw, int th, int tilesPerBatch,
                std::unique_ptr<NNTensor>* tensor, float* out, std::string* error);

// Drops keyed-background blips from [first, end) of the list, taking each
// from its histogram counter.
using NNBlipKeyFilter = std::function<void(std::vector<Blip>* blips, int32_t* histogram)>;

// The peaks of the response map E (W x H) above minAmplitude, in reading
// order, thinned from the strongest histogram counters down until about
// W x H x density remain. keyFilter may be empty.
void ExtractNNBlips(const float* E, int W, int H, int m, double minAmplitude, double density,
                    const NNBlipKeyFilter& keyFilter, std::vector<Blip>* blips);

// The peak, amplitude and sub-pixel offset of one map sample; false when it
// is no peak. (x, y) must be at least one sample in from the edge.
bool NNPeakAt(const float* E, int stride, int x, int y, double minAmplitude, uint16_t* amplitude,
              double* dx, double* dy);
