#pragma once

// A fake of the maker of the process's real-time engine: each make counted,
// each a fresh fake engine.

#include <memory>

#include "platform/rtc/fake_rtc_engine.h"

namespace qv::test {

class FakeRtcEngineFactory final : public platform::RtcEngineFactory {
public:
    int made = 0;

    std::unique_ptr<platform::RtcEngine> make() override {
        ++made;
        return std::make_unique<platform::FakeRtcEngine>();
    }
};

}  // namespace qv::test
