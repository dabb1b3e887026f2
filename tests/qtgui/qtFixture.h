// The Qt tests' fixture: a clean world with a Qt backend installed in the engine, a view or a
// main window built on it, and helpers that read the backend's queue.
#pragma once

#include "backends/null/NullAudioBackend.h"
#include "backends/qtgui/QtBackend.h"
#include "backends/qtgui/bramvelView.h"
#include "world/Camera.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/worldFixture.h"

#include <QScrollBar>

#include <memory>
#include <vector>

namespace qttest {

/// A world with a Qt backend (SDL not started until a view exists) and silent audio.
class QtTest : public worldtest::WorldTest {
protected:
    std::shared_ptr<QtBackend> backend = std::make_shared<QtBackend>();

    void SetUp() override {
        WorldTest::SetUp();
        engine.installBackend(backend);
        engine.audio = std::make_shared<NullAudioBackend>();
        engine.camera = std::make_shared<MainCamera>();
        engine.gamename = "Creatures 3";
    }

    void TearDown() override {
        backend->shutdown();
        engine.backend.reset();
        engine.audio.reset();
        engine.camera = std::make_shared<MainCamera>();
        engine.gamename.clear();
        engine.fastspeed = false;
        engine.displayrendering = true;
        engine.displayrefresh = false;
        world.ticksPaused = false;
        world.showDebugMap = false;
        world.map.reset();
        WorldTest::TearDown();
    }

    /// A view without a frame or scroll bars, so that its viewport is as large as itself.
    std::unique_ptr<bramvelView> plainView() {
        auto view = std::make_unique<bramvelView>(nullptr, backend);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return view;
    }

    /// Takes every queued event.
    std::vector<BackendEvent> drain() {
        std::vector<BackendEvent> events;
        BackendEvent e;
        while (backend->pollEvent(e))
            events.push_back(e);
        return events;
    }

    /// A metaroom at (x, 0) in the map, with the main camera in it.
    static MetaRoom* cameraMetaRoom(uint32_t x, uint32_t width, uint32_t height, bool wraps) {
        int32_t id =
            world.map.addMetaRoom(std::make_unique<MetaRoom>(x, 0, width, height, "", nullptr, wraps));
        engine.camera->setMetaRoom(id);
        return world.map.getMetaRoom(id);
    }
};

} // namespace qttest
