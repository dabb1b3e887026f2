// The camera and sound commands' tests: the null backend's 800 by 600 view onto generated
// metarooms, sprite agents made in code, and an audio backend that records its clips.
#pragma once

#include "backends/null/NullBackend.h"
#include "commands/worldCaos.h"
#include "world/mapFixture.h"
#include "world/viewFixture.h"

namespace worldtest {

class MediaCommandTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        engine.backend = std::make_shared<NullBackend>();
    }

    /// Runs the text with TARG `targ` (none when null).
    static std::string run(const std::string& text, Agent* targ = nullptr) {
        return runOnWorld(text, nullptr, targ);
    }
};

} // namespace worldtest
