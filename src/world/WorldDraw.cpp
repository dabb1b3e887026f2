// Drawing the world: a camera's view of background tiles, parts, the wires between agent ports
// and the debug room outlines.
#include "world/World.h"

#include "backends/Backend.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "images/creaturesImage.h"
#include "world/Agent.h"
#include "world/AgentPort.h"
#include "world/Camera.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/renderable.h"

namespace {
constexpr uint32_t currentRoomColour = 0xFF00FFCC;
constexpr uint32_t neighbourRoomColour = 0x00FFFFCC;
constexpr uint32_t otherRoomColour = 0xFFFF00CC;
constexpr uint32_t portWireColour = 0x00FF00FF;

/// The background is a grid of tiles stored column by column: the tile in column j and row i
/// is frame j x rows + i. Tiles more than one tile outside the target are skipped.
void drawBackground(const MetaRoom& m, const std::shared_ptr<creaturesImage>& background, int64_t cx,
                    int64_t cy, RenderTarget& target) {
    if (background->numframes() == 0)
        return;
    const int64_t w = background->width(0), h = background->height(0);
    if (w == 0 || h == 0)
        return;
    const int64_t rows = m.fullheight / h, columns = m.fullwidth / w;
    const int64_t targetWidth = target.getWidth(), targetHeight = target.getHeight();
    auto drawTile = [&](uint64_t frame, int64_t x, int64_t y) {
        if (x < -w || y < -h || x - w > targetWidth || y - h > targetHeight)
            return;
        // A background with fewer frames than its grid has no picture for the missing tiles.
        if (frame >= background->numframes())
            return;
        target.renderImage(background, static_cast<unsigned>(frame), static_cast<int32_t>(x),
                           static_cast<int32_t>(y), false, 0, false, true);
    };
    for (int64_t i = 0; i < rows; i++) {
        for (int64_t j = columns - 1; j >= 0; j--) {
            const int64_t x = int64_t(m.x) + j * w - cx, y = int64_t(m.y) + i * h - cy;
            const uint64_t frame = uint64_t(j * rows + i);
            drawTile(frame, x, y);
            if (m.wraps)
                drawTile(frame, x + m.width, y);
        }
    }
}

bool hasDoorTo(const Room& room, const std::shared_ptr<Room>& other) {
    return room.doors.find(other) != room.doors.end();
}
} // namespace

void Room::drawBorders(RenderTarget& target, int32_t ox, int32_t oy, uint32_t colour) const {
    const int32_t left = static_cast<int32_t>(x_left) - ox, right = static_cast<int32_t>(x_right) - ox;
    const int32_t leftCeiling = static_cast<int32_t>(y_left_ceiling) - oy;
    const int32_t rightCeiling = static_cast<int32_t>(y_right_ceiling) - oy;
    const int32_t leftFloor = static_cast<int32_t>(y_left_floor) - oy;
    const int32_t rightFloor = static_cast<int32_t>(y_right_floor) - oy;
    target.renderLine(left, leftCeiling, right, rightCeiling, colour);
    target.renderLine(left, leftFloor, right, rightFloor, colour);
    target.renderLine(left, leftCeiling, left, leftFloor, colour);
    target.renderLine(right, rightCeiling, right, rightFloor, colour);
    for (size_t i = 1; i < floorpoints.size(); i++) {
        const auto& [x1, y1] = floorpoints[i - 1];
        const auto& [x2, y2] = floorpoints[i];
        target.renderLine(left + x1, leftFloor - y1, left + x2, leftFloor - y2, colour);
    }
}

void World::drawWorld(Camera& camera, RenderTarget& target) {
    target.renderClear();

    MetaRoom* m = camera.getMetaRoom();
    if (!m) {
        if (map.getMetaRoomCount() == 0)
            throw creaturesException("drawWorld() couldn't find any metarooms");
        camera.setMetaRoom(map.metarooms.front()->id);
        m = camera.getMetaRoom();
    }
    const int32_t cx = camera.x, cy = camera.y;

    std::shared_ptr<creaturesImage> background = m->getBackground("");
    if (!background)
        return;
    // Into a target that shows nothing only what has effects beyond the picture is drawn. That
    // is every part, as always: drawing checks a part's frame (C2 falls back to the file's last,
    // the other games report the part's error) and reads settings a creature's body is drawn
    // by. The background, the wires and the room outlines make nothing but pixels.
    const bool seen = !target.drawsNothing();
    if (seen)
        drawBackground(*m, background, cx, cy, target);

    const bool mainCamera = dynamic_cast<MainCamera*>(&camera) != nullptr;
    const int32_t wrapWidth = static_cast<int32_t>(m->width);
    for (renderable* r : renderSet) {
        if (!mainCamera && !r->showOnRemoteCameras())
            continue;
        r->render(&target, -cx, -cy);
        if (m->wraps) {
            r->render(&target, -cx + wrapWidth, -cy);
            r->render(&target, -cx - wrapWidth, -cy);
        }
    }

    if (seen) {
        drawPortWires(target, cx, cy);
        if (showDebugMap)
            drawRoomOutlines(*m, target, cx, cy);
    }

    // The wire the hand drags from a port to the hand itself. A wire whose agent has gone is
    // let go of.
    if (hand && hand->wireState != 0) {
        if (!hand->wireAgent) {
            hand->wireState = 0;
        } else if (const AgentPort* port = seen ? hand->heldWirePort() : nullptr) {
            const Agent& from = *hand->wireAgent.alive();
            target.renderLine(static_cast<int32_t>(float(port->x) + from.x - float(cx)),
                              static_cast<int32_t>(float(port->y) + from.y - float(cy)),
                              static_cast<int32_t>(hand->x - float(cx)),
                              static_cast<int32_t>(hand->y - float(cy)), portWireColour);
        }
    }

    target.renderDone();
}

void World::drawPortWires(RenderTarget& target, int32_t cx, int32_t cy) const {
    // Wires from every output port to the input ports it feeds. A link whose agent has been
    // killed or has lost the input port is passed over; cleaning it up is the commands' job.
    for (const std::shared_ptr<Agent>& agent : agents) {
        if (!agent || agent->isDying())
            continue;
        for (const auto& [outputId, output] : agent->outports) {
            const float fromX = float(output->x) + agent->x - float(cx);
            const float fromY = float(output->y) + agent->y - float(cy);
            for (const PortConnection& link : output->connections) {
                const InputPort* input = linkedInputPort(link);
                if (!input)
                    continue;
                const Agent& dest = *link.dest.alive();
                target.renderLine(static_cast<int32_t>(fromX), static_cast<int32_t>(fromY),
                                  static_cast<int32_t>(float(input->x) + dest.x - float(cx)),
                                  static_cast<int32_t>(float(input->y) + dest.y - float(cy)), portWireColour);
            }
        }
    }
}

void World::drawRoomOutlines(const MetaRoom& m, RenderTarget& target, int32_t cx, int32_t cy) const {
    std::shared_ptr<Room> pointed;
    if (hand)
        pointed = map.roomAt(hand->x, hand->y);
    const int32_t wrapWidth = static_cast<int32_t>(m.width);
    for (const std::shared_ptr<Room>& room : m.rooms) {
        uint32_t colour = otherRoomColour;
        if (room == pointed)
            colour = currentRoomColour;
        else if (pointed && hasDoorTo(*room, pointed))
            colour = neighbourRoomColour;
        room->drawBorders(target, cx, cy, colour);
        if (m.wraps)
            room->drawBorders(target, cx - wrapWidth, cy, colour);
    }
}

void World::drawMainView() {
    if (engine.backend)
        drawWorld(*engine.camera, *engine.backend->getMainRenderTarget());
}
