// Cameras: views onto one metaroom that keep inside it, follow agents and carry floating agents.
#pragma once

#include "caos/AgentRef.h"

#include <cstdint>
#include <vector>

class MetaRoom;

/// A rectangle of the world plane, its top-left corner at (x, y), as large as the surface it
/// is drawn into. It keeps its view inside its metaroom, or wraps around a wrapping one.
class Camera {
public:
    Camera() = default;
    virtual ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    /// Top-left corner of the view in world coordinates.
    int32_t x = 0, y = 0;
    /// The metaroom the camera looks into.
    int32_t metaroomId = 0;
    /// The agent `trackAgent` follows.
    AgentRef trackedAgent;
    /// Kept for the camera commands; not interpreted here.
    int32_t trackStyle = 0;

    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    /// Puts the top-left corner at (x, y), then keeps the view in bounds. The view always
    /// moves at once; `pan` is accepted and changes nothing.
    virtual void moveTo(int32_t x, int32_t y, bool pan = false);

    /// The metaroom with `metaroomId`, or null when the map has none with it.
    MetaRoom* getMetaRoom() const;
    /// Looks into the metaroom from its top-left corner.
    void setMetaRoom(int32_t id);
    void goToMetaRoom(int32_t id, int32_t x, int32_t y);
    /// Switches to the metaroom holding the point (dropping the pan when that is another
    /// one), then moves there. A point outside every metaroom keeps the current metaroom.
    void moveToGlobal(int32_t x, int32_t y, bool pan = false);
    /// Moves the view back inside the metaroom: clamped to a plain one, wrapped round a
    /// wrapping one horizontally. A view larger than its metaroom keeps the left or top edge.
    void checkBounds();
    void trackAgent(AgentRef agent, int32_t style);
    /// Centres the view on the tracked agent's first part while the agent exists.
    void updateTracking();
    /// Camera parts call this every tick; the main camera is not ticked.
    void tick() { updateTracking(); }
};

/// The view in the window: as large as the main render target, but never larger than its
/// metaroom. Agents floating on it move with it, so that they keep their place on the screen.
class MainCamera : public Camera {
public:
    /// Floating agents in the order added.
    std::vector<AgentRef> floatingAgents;

    int32_t getWidth() const override;
    int32_t getHeight() const override;
    /// Moves, then moves every floating agent that still exists by the requested change; a
    /// bounds correction is a move of its own, so they follow the view exactly.
    void moveTo(int32_t x, int32_t y, bool pan = false) override;

    void addFloatingAgent(AgentRef agent);
    /// Removes the first entry that refers to the agent.
    void delFloatingAgent(AgentRef agent);
};

/// The camera of a camera part: its view is the part's view size, which the part hands over.
class PartCamera : public Camera {
public:
    PartCamera(int32_t viewWidth, int32_t viewHeight) : viewWidth(viewWidth), viewHeight(viewHeight) {}

    /// The size of the world area the part shows.
    int32_t viewWidth, viewHeight;

    int32_t getWidth() const override { return viewWidth; }
    int32_t getHeight() const override { return viewHeight; }
};
