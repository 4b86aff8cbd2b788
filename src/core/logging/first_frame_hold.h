#pragma once

namespace qv {

// The part of the UI toolkit's binding that can hold back the first frame.
class FirstFrameBinding {
public:
    virtual ~FirstFrameBinding() = default;
    virtual void deferFirstFrame() = 0;
    virtual void allowFirstFrame() = 0;
};

// Holds the first frame of the binding (one deferral) until releaseFirstFrame.
// The binding must outlive the hold.
void holdFirstFrame(FirstFrameBinding* binding);
// Allows the held first frame and forgets the binding; later calls, and
// calls without a hold, do nothing.
void releaseFirstFrame();
bool firstFrameHeld();

}  // namespace qv
