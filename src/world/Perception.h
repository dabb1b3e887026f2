// Perception: what agents see and touch, and the room an agent is in.
#pragma once

#include "world/Line.h"

#include <memory>
#include <vector>

class Agent;
class Room;

/// The width and height of the agent's part 0; an agent without parts measures 0 by 0.
Point agentSize(Agent& agent);
/// The middle of the agent's part-0 box.
Point agentCentre(Agent& agent);

/// Whether the line from the looker's centre to the target's centre stays in the looker's
/// metaroom, within its range, and passes only doors the looker could pass itself. An agent
/// does not see itself, and a target whose centre lies in no room is never seen.
bool agentCanSee(Agent& looker, Agent& target);
/// The agents of the world's list, in list order, that the looker can see and whose
/// classifier matches; 0 matches anything in its position.
std::vector<std::shared_ptr<Agent>> visibleAgents(Agent& looker, int family, int genus, int species);

/// Whether two boxes overlap; boxes that only share an edge touch.
bool boxesTouching(Point aCorner, Point aSize, Point bCorner, Point bSize);
/// Whether the part-0 boxes of two different agents touch.
bool agentsTouching(Agent& a, Agent& b);

/// The room at the agent's centre within the metaroom at its top-left corner, or null.
std::shared_ptr<Room> roomOfAgent(Agent& agent);
