#include "core/logging/first_frame_hold.h"

namespace qv {
namespace {

FirstFrameBinding*& heldBinding() {
    static FirstFrameBinding* binding = nullptr;
    return binding;
}

}  // namespace

void holdFirstFrame(FirstFrameBinding* binding) {
    if (!binding) {
        return;
    }
    heldBinding() = binding;
    binding->deferFirstFrame();
}

void releaseFirstFrame() {
    if (FirstFrameBinding* binding = heldBinding()) {
        heldBinding() = nullptr;
        binding->allowFirstFrame();
    }
}

bool firstFrameHeld() { return heldBinding() != nullptr; }

}  // namespace qv
