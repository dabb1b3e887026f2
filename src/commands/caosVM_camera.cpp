// Camera commands: moving and querying the current camera, choosing a camera part's camera,
// tracking agents, and whether an agent is on screen; and the window commands.
#include "commands/caosVM_camera.h"

#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "world/Camera.h"
#include "world/CameraPart.h"
#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/World.h"

namespace {
/// The corner that centres a camera of view w by h on the agent, computed in floats and
/// truncated once at the end.
void cornerCentredOn(Agent& agent, int32_t w, int32_t h, int32_t& x, int32_t& y) {
    const Point size = agent.partSize();
    x = static_cast<int32_t>(agent.x - static_cast<float>(w) * 0.5f + size.x * 0.5f);
    y = static_cast<int32_t>(agent.y - static_cast<float>(h) * 0.5f + size.y * 0.5f);
}

void cameraResult(caosVM& vm, int32_t value) {
    vm.setResult(caosVar(value));
}
} // namespace

bool agentOnScreen(Agent& agent) {
    const MainCamera& camera = *engine.camera;
    MetaRoom* m = world.map.metaRoomAt(Map::truncateCoordinate(agent.x), Map::truncateCoordinate(agent.y));
    if (!m || m != camera.getMetaRoom())
        return false;
    const Point size = agent.partSize();
    const float ax = agent.x, ay = agent.y;
    const float aw = size.x, ah = size.y;
    const float cx = static_cast<float>(camera.x), cy = static_cast<float>(camera.y);
    const float cw = static_cast<float>(camera.getWidth()), ch = static_cast<float>(camera.getHeight());
    if (cy > ay + ah || ay > cy + ch || ax > cx + cw)
        return false;
    if (!(cx > ax + aw))
        return true;
    // Wholly left of the view: only round the seam of a wrapping metaroom.
    return m->wraps && !(cx > ax + aw + static_cast<float>(m->width));
}

/// CMRA x y pan: moves the current camera's corner to the point, into its metaroom.
void c_CMRA(caosVM& vm) {
    int32_t pan = vm.popInt();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    vm.getCamera()->moveToGlobal(x, y, pan != 0);
}

/// CMRP x y pan: centres the current camera on the point, into its metaroom.
void c_CMRP(caosVM& vm) {
    int32_t pan = vm.popInt();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    std::shared_ptr<Camera> camera = vm.getCamera();
    camera->moveToGlobal(x - camera->getWidth() / 2, y - camera->getHeight() / 2, pan != 0);
}

/// CMRT pan: centres the current camera on TARG in TARG's metaroom; nothing when TARG stands
/// in no metaroom.
void c_CMRT(caosVM& vm) {
    vm.popInt();
    Agent& targ = liveTarg(vm);
    std::shared_ptr<Camera> camera = vm.getCamera();
    MetaRoom* m = world.map.metaRoomAt(Map::truncateCoordinate(targ.x), Map::truncateCoordinate(targ.y));
    int32_t x, y;
    cornerCentredOn(targ, camera->getWidth(), camera->getHeight(), x, y);
    if (m)
        camera->goToMetaRoom(m->id, x, y);
}

/// META metaroom x y transition: puts the current camera into a metaroom; -1 for x or y is
/// the metaroom's edge. An id that names no metaroom does nothing.
void c_META(caosVM& vm) {
    vm.popInt();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    int32_t metaroom_id = vm.popInt();
    caos_assert(metaroom_id >= 0);
    MetaRoom* m = world.map.getMetaRoom(metaroom_id);
    if (!m)
        return;
    if (x == -1)
        x = static_cast<int32_t>(m->x);
    if (y == -1)
        y = static_cast<int32_t>(m->y);
    vm.getCamera()->goToMetaRoom(metaroom_id, x, y);
}

/// META (integer): the current camera's metaroom, -1 when it has none.
void v_META(caosVM& vm) {
    MetaRoom* m = vm.getCamera()->getMetaRoom();
    cameraResult(vm, m ? m->id : -1);
}

/// SCAM agent part: the camera of the agent's camera part becomes the current camera; NULL
/// gives the main camera back.
void c_SCAM(caosVM& vm) {
    int32_t partId = vm.popInt();
    AgentRef agent = vm.popAgent();
    Agent* living = agent.alive();
    if (!living) {
        vm.camera.reset();
        return;
    }
    CompoundAgent* a = dynamic_cast<CompoundAgent*>(living);
    caos_assert(a);
    CompoundPart* p = partId < 0 ? nullptr : a->part(static_cast<unsigned>(partId));
    caos_assert(p);
    CameraPart* c = dynamic_cast<CameraPart*>(p);
    caos_assert(c);
    vm.camera = c->camera;
}

/// TRCK agent xpercent ypercent style transition: the current camera follows the agent and
/// centres on it now; NULL stops following.
void c_TRCK(caosVM& vm) {
    vm.popInt();
    int32_t style = vm.popInt();
    vm.popInt();
    vm.popInt();
    AgentRef agent = vm.popAgent();
    Agent* living = agent.alive();
    vm.getCamera()->trackAgent(living ? AgentRef(living) : AgentRef(), style);
}

/// TRCK (agent): the agent the current camera follows, NULL when none.
void v_TRCK(caosVM& vm) {
    Agent* tracked = vm.getCamera()->trackedAgent.alive();
    vm.setResult(caosVar(tracked ? AgentRef(tracked) : AgentRef()));
}

/// ZOOM pixels x y: no effect.
void c_ZOOM(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
}

/// SYS: CAMT: centres the current camera on TARG, keeping the camera's metaroom.
void c_SYS_CAMT(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    std::shared_ptr<Camera> camera = vm.getCamera();
    int32_t x, y;
    cornerCentredOn(targ, camera->getWidth(), camera->getHeight(), x, y);
    camera->moveTo(x, y, false);
}

/// SYS: CMRA x y: moves the current camera's corner to the point, keeping its metaroom.
void c_SYS_CMRA(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    vm.getCamera()->moveTo(x, y, false);
}

/// SYS: CMRP x y: centres the current camera on the point, keeping its metaroom.
void c_SYS_CMRP(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    std::shared_ptr<Camera> camera = vm.getCamera();
    camera->moveTo(x - camera->getWidth() / 2, y - camera->getHeight() / 2, true);
}

/// CMRX (integer): x of the centre of the current camera's view.
void v_CMRX(caosVM& vm) {
    std::shared_ptr<Camera> camera = vm.getCamera();
    cameraResult(vm, camera->x + camera->getWidth() / 2);
}

/// CMRY (integer): y of the centre of the current camera's view.
void v_CMRY(caosVM& vm) {
    std::shared_ptr<Camera> camera = vm.getCamera();
    cameraResult(vm, camera->y + camera->getHeight() / 2);
}

/// WNDL (integer): the left edge of the current camera's view.
void v_WNDL(caosVM& vm) {
    cameraResult(vm, vm.getCamera()->x);
}

/// WNDT (integer): the top edge.
void v_WNDT(caosVM& vm) {
    cameraResult(vm, vm.getCamera()->y);
}

/// WNDR (integer): the right edge.
void v_WNDR(caosVM& vm) {
    std::shared_ptr<Camera> camera = vm.getCamera();
    cameraResult(vm, camera->x + camera->getWidth());
}

/// WNDB (integer): the bottom edge.
void v_WNDB(caosVM& vm) {
    std::shared_ptr<Camera> camera = vm.getCamera();
    cameraResult(vm, camera->y + camera->getHeight());
}

/// WNDW (integer): the view's width.
void v_WNDW(caosVM& vm) {
    cameraResult(vm, vm.getCamera()->getWidth());
}

/// WNDH (integer): the view's height.
void v_WNDH(caosVM& vm) {
    cameraResult(vm, vm.getCamera()->getHeight());
}

/// ONTV agent checkall (integer): 1 when the agent is on the main camera's view.
void v_ONTV(caosVM& vm) {
    vm.popInt();
    AgentRef agent = vm.popAgent();
    cameraResult(vm, agentOnScreen(liveAgent(agent, "agent")) ? 1 : 0);
}

/// VISI checkall (integer): 1 when TARG is on the main camera's view.
void v_VISI(caosVM& vm) {
    vm.popInt();
    cameraResult(vm, agentOnScreen(liveTarg(vm)) ? 1 : 0);
}

// Backgrounds, the window and drawing. The engine keeps no state for these: they check their
// operands and answer with fixed values, except SNAX, which looks for image files.

/// BKGD metaroom background transition: the metaroom must exist; its background stays.
void c_BKGD(caosVM& vm) {
    vm.popInt();
    vm.popString();
    MetaRoom* metaroom = world.map.getMetaRoom(vm.popInt());
    caos_assert(metaroom);
}

/// BKGD (string) metaroom: always empty once the metaroom exists.
void v_BKGD(caosVM& vm) {
    MetaRoom* metaroom = world.map.getMetaRoom(vm.popInt());
    caos_assert(metaroom);
    vm.setResult(caosVar(std::string()));
}

/// FRSH: the screen is redrawn every tick anyway.
void c_FRSH(caosVM&) {}

/// LINE x1 y1 x2 y2 red green blue stipple_on stipple_off: TARG must live; nothing is drawn.
void c_LINE(caosVM& vm) {
    for (int i = 0; i < 9; i++)
        vm.popInt();
    valid_agent(vm.targ);
}

/// SNAP filename x y width height zoom: no snapshot is taken.
void c_SNAP(caosVM& vm) {
    for (int i = 0; i < 5; i++)
        vm.popInt();
    vm.popString();
}

/// SNAX (integer) filename: 1 when "Images/" holds the name as ".s16" or ".c16", else 0.
void v_SNAX(caosVM& vm) {
    std::string name = vm.popString();
    bool found = !world.findDataFile("Images/" + name + ".s16").empty() ||
                 !world.findDataFile("Images/" + name + ".c16").empty();
    vm.setResult(caosVar(found ? 1 : 0));
}

/// LOFT (integer) filename: always 0.
void v_LOFT(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(0));
}

/// WDOW: the engine always runs in a window.
void c_WDOW(caosVM&) {}

/// WDOW (integer): always 0, windowed.
void v_WDOW(caosVM& vm) {
    vm.setResult(caosVar(0));
}

/// SYS: WTOP: nothing to bring to the top.
void c_SYS_WTOP(caosVM&) {}
