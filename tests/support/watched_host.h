// A headless host that lets a test look at every retrace as the program presents it, with the
// program's state as it stands at that moment.
#pragma once

#include <functional>

#include "host/headless/headless_host.h"

namespace mag::testing {

class WatchedHost : public HeadlessHost {
 public:
  std::function<void(const Frame&)> watch;
  void present(const Frame& frame) override {
    HeadlessHost::present(frame);
    if (watch) watch(frame);
  }
};

}  // namespace mag::testing
