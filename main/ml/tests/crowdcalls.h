// Four threads that call the host at once, as the real plug-in's workers
// do: progress, cache lookups and input images, 25 times each. Shared by
// the test plug-ins.
#pragma once

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ml/mlplugin.h"

inline int CrowdCallHost(ML::Plugin::Host* host, MLCallContext* c, int frame) {
  auto fill = [](MLCallContext*, void*, const ML::Ptr<ML::Buffer>&) {
    return ML::Result<ML::Void>();
  };
  std::vector<std::thread> threads;
  std::vector<int> codes(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        host->setProgress(c, (t * 25 + i) / 100.0f);
        codes[t] |= host->getCachedBuffer(
                            c, nullptr, ML::makeString("crowd_" + std::to_string(i % 3)), 16, fill)
                        .code;
        codes[t] |= host->getInputImage(c, frame, {0, 0, 0, 0}, {0, -1}).code;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return std::any_of(codes.begin(), codes.end(), [](int v) { return v != 0; }) ? 2 : 0;
}
