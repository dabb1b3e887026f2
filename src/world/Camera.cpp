// Cameras: bounds, metaroom changes, tracking, floating agents, and the machine's camera.
#include "world/Camera.h"

#include "backends/Backend.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/World.h"

#include <algorithm>

Camera::~Camera() = default;

void Camera::moveTo(int32_t newX, int32_t newY, bool) {
    x = newX;
    y = newY;
    checkBounds();
}

MetaRoom* Camera::getMetaRoom() const {
    return world.map.getMetaRoom(metaroomId);
}

void Camera::setMetaRoom(int32_t id) {
    metaroomId = id;
    if (MetaRoom* m = getMetaRoom())
        moveTo(static_cast<int32_t>(m->x), static_cast<int32_t>(m->y));
}

void Camera::goToMetaRoom(int32_t id, int32_t newX, int32_t newY) {
    metaroomId = id;
    moveTo(newX, newY);
    checkBounds();
}

void Camera::moveToGlobal(int32_t newX, int32_t newY, bool pan) {
    if (MetaRoom* m = world.map.metaRoomAt(static_cast<uint32_t>(newX), static_cast<uint32_t>(newY))) {
        if (m->id != metaroomId)
            pan = false;
        metaroomId = m->id;
    }
    moveTo(newX, newY, pan);
}

namespace {
/// The nearest position from `pos` up at which a view of `size` lies in [low, low + extent]
/// as far as it can: the low edge wins when the view is larger than the extent, so that a
/// correction never undoes the one before it.
int64_t clampView(int64_t pos, int64_t size, int64_t low, int64_t extent) {
    if (pos < low)
        return low;
    if (pos + size > low + extent && pos > low)
        return std::max(low, low + extent - size);
    return pos;
}
} // namespace

void Camera::checkBounds() {
    MetaRoom* m = getMetaRoom();
    if (!m)
        return;
    const int64_t mx = m->x, my = m->y, mw = m->width, mh = m->height;
    int64_t nx = x, ny = y;
    if (m->wraps) {
        // Brought round by whole widths, as repeated single wraps would; never clamped.
        if (mw > 0) {
            if (nx < mx)
                nx += (mx - nx + mw - 1) / mw * mw;
            else if (nx > mx + mw)
                nx -= (nx - mx - mw + mw - 1) / mw * mw;
        }
    } else {
        nx = clampView(nx, getWidth(), mx, mw);
    }
    ny = clampView(ny, getHeight(), my, mh);
    // The correction is a move of its own, which the main camera's floating agents follow;
    // the corrected position is inside, so the nested check changes nothing.
    if (nx != x || ny != y)
        moveTo(static_cast<int32_t>(nx), static_cast<int32_t>(ny));
}

void Camera::trackAgent(AgentRef agent, int32_t style) {
    trackedAgent = std::move(agent);
    trackStyle = style;
    updateTracking();
}

void Camera::updateTracking() {
    std::shared_ptr<Agent> agent = trackedAgent.lock();
    if (!agent)
        return;
    const Point size = agent->partSize();
    const auto partWidth = static_cast<int32_t>(size.x), partHeight = static_cast<int32_t>(size.y);
    moveToGlobal(static_cast<int32_t>(agent->x) + partWidth / 2 - getWidth() / 2,
                 static_cast<int32_t>(agent->y) + partHeight / 2 - getHeight() / 2);
}

int32_t MainCamera::getWidth() const {
    int32_t width = 0;
    if (engine.backend)
        width = static_cast<int32_t>(engine.backend->getMainRenderTarget()->getWidth());
    if (MetaRoom* m = getMetaRoom())
        width = static_cast<int32_t>(std::min<int64_t>(width, m->width));
    return width;
}

int32_t MainCamera::getHeight() const {
    int32_t height = 0;
    if (engine.backend)
        height = static_cast<int32_t>(engine.backend->getMainRenderTarget()->getHeight());
    if (MetaRoom* m = getMetaRoom())
        height = static_cast<int32_t>(std::min<int64_t>(height, m->height));
    return height;
}

void MainCamera::moveTo(int32_t newX, int32_t newY, bool pan) {
    const int32_t oldX = x, oldY = y;
    Camera::moveTo(newX, newY, pan);
    // The requested change; a bounds correction moved them by the rest already.
    const float dx = static_cast<float>(int64_t(newX) - oldX), dy = static_cast<float>(int64_t(newY) - oldY);
    // Copied: a floating agent's move may run code that changes the list.
    std::vector<AgentRef> floating = floatingAgents;
    for (const AgentRef& ref : floating)
        if (std::shared_ptr<Agent> agent = ref.lock())
            agent->moveTo(agent->x + dx, agent->y + dy, false);
}

void MainCamera::addFloatingAgent(AgentRef agent) {
    floatingAgents.push_back(std::move(agent));
}

void MainCamera::delFloatingAgent(AgentRef agent) {
    auto it = std::find(floatingAgents.begin(), floatingAgents.end(), agent);
    if (it != floatingAgents.end())
        floatingAgents.erase(it);
}

std::shared_ptr<Camera> caosVM::getCamera() const {
    if (std::shared_ptr<Camera> chosen = camera.lock())
        return chosen;
    return engine.camera;
}
