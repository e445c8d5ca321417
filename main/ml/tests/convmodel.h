// K x K correlation networks for the real back end, written as TorchScript
// files: one channel in and out, channel axis 1 or 3 (a one-channel tensor
// whose last axis is 1 and second is not counts as channel-last), plus the
// first value of a second input when the network has two; a network made
// to fail raises when run.
#pragma once

#include <string>
#include <vector>

void WriteConvModel(const std::string& path, int k, const std::vector<float>& weights, int inputs, bool failRun);
