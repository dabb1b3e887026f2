// The pointer agent: the hand that follows the mouse, clicks parts, picks agents up and puts
// them down, and wires agent ports together.
#pragma once

#include "world/SimpleAgent.h"

#include <cstdint>
#include <memory>
#include <string>

class AgentPort;
struct BackendEvent;

/// The one agent that follows the mouse. The engine hands it mouse moves and button presses;
/// it is never killed.
class PointerAgent : public SimpleAgent {
public:
    /// The hand (2 1 1) in the frontmost plane, drawn from the sprite's first image.
    explicit PointerAgent(const std::string& spritefile);
    ~PointerAgent() override;

    /// C2 feedback sprite drawn with the hand; null when none is shown.
    std::unique_ptr<DullPart> overlay;
    /// C2: -1 overlay of the activate-1 cursor, -2 of the activate-2 cursor, 0 none, above 0
    /// ticks left for the refused-drop overlay. c2e: the state last reported by event 117.
    int32_t overlayState = 0;
    /// The pointing point relative to the hand's position.
    int32_t hotspotx = 0, hotspoty = 0;
    /// The part last under the hotspot: its agent and id.
    AgentRef lastAgent;
    int32_t lastPartId = 0;
    /// HAND.
    std::string name = "hand";
    /// Cleared by PURE: clicks are then left to the agents' input masks.
    bool handle_events = true;
    /// 0 no wire, 1 holding a wire from an output port, 2 from an input port.
    int32_t wireState = 0;
    /// The port the held wire starts at.
    AgentRef wireAgent;
    uint32_t wirePort = 0;
    /// The agent EDIT attached (C1/C2): it follows the hotspot until a right click.
    AgentRef editAgent;

    void setHotspot(int32_t x, int32_t y);
    /// The hotspot in world coordinates.
    float hotspotWorldX() const { return x + static_cast<float>(hotspotx); }
    float hotspotWorldY() const { return y + static_cast<float>(hotspoty); }
    /// A mouse move or button press.
    void handleEvent(const BackendEvent& event);
    /// The port the held wire starts at; null when no wire is held, or when that port or its
    /// agent has gone.
    AgentPort* heldWirePort() const;
    /// Runs a pointer script on the hand with FROM the target: the target's own script for
    /// the event, else in C1/C2 the hand's. Whether the hand's machine accepted it.
    bool firePointerScript(uint16_t event, Agent* target);

    /// The hand moves only with the mouse.
    void physicsTick() override {}
    void carry(AgentRef agent) override;
    bool drop(AgentRef agent) override;
    /// Keeps only the floatable bit and floats on the main camera.
    void finishInit() override;
    void tick() override;
    /// The hand is never killed.
    void kill() override {}

private:
    void leftClick(float px, float py);
    void rightClick(float px, float py);
    void middleClick(float px, float py) const;
    /// Wiring on a left click on agent `a` (c2e); true when the click hit one of its ports.
    bool clickPorts(Agent& a, float px, float py);
    /// The right click's drop of the carried agent.
    void dropCarriedAgent(Agent& carried, float px, float py);
    /// Replaces the C2 overlay with the image of "syst" at (x, y) relative to the hand.
    void showOverlay(uint32_t firstimage, int32_t x, int32_t y);
    /// Creature feedback for the part under the hotspot.
    void creatureFeedback(CompoundPart* part, float px, float py);
};

/// Whether the part belongs to a creature's body, whose clicks the hand reports.
bool isCreaturePart(const CompoundPart* part);
