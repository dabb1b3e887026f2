// The visibility test that the camera and sound commands share.
#pragma once

class Agent;

/// Whether the agent's box lies on the main camera's view, edges included: it must stand in
/// the camera's metaroom, and in a wrapping metaroom a box wholly left of the view may be
/// seen round the seam.
bool agentOnScreen(Agent& agent);
