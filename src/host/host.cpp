#include "host/host.h"

namespace mag {

const char* describe(WaitReason why) {
  switch (why) {
    case WaitReason::Retrace: return "the vertical retrace (port 3DAh)";
    case WaitReason::Delay: return "the end of a delay";
    case WaitReason::Key: return "a key (console key read or BIOS function 16h/00h)";
    case WaitReason::KeyPoll: return "a key (BIOS function 16h/01h polled in a loop)";
    case WaitReason::MousePoll: return "a mouse change (function 0003h polled in a loop)";
  }
  return "input";
}

}  // namespace mag
