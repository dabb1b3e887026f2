// Agent parts: drawing, the part orders, animation strings, sprite frames, buttons.
#include "world/CompoundPart.h"

#include "backends/RenderTarget.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "images/bmpImage.h"
#include "images/creaturesImage.h"
#include "world/Agent.h"
#include "world/CompoundAgent.h"
#include "world/World.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace {
/// An agent coordinate truncated towards zero, saturating where an int cannot hold it.
int32_t truncated(float v) {
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(v))
        return 0;
    // As a float this constant rounds to 2147483648, so the test catches each value too large for
    // the cast.
    if (v >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

/// Planes and screen positions add with 32-bit wrap-around.
int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Numbers come from the owning compound agent; a part of another kind of agent gets 0. The cast
// already succeeds inside CompoundAgent's constructor body, where part 0 is made.
uint32_t sequenceNumberFor(Agent* owner) {
    if (auto* compound = dynamic_cast<CompoundAgent*>(owner))
        return compound->nextPartSequenceNumber();
    return 0;
}
} // namespace

// CompoundPart

CompoundPart::CompoundPart(Agent* owner, unsigned int partid, int32_t partx, int32_t party, int32_t z)
    : id(partid), x(partx), y(party), zorder(z), creationNumber(sequenceNumberFor(owner)), parent(owner) {
    // Not through the virtual slot: the derived parts do not exist yet.
    CompoundPart::addZOrder();
}

// The world's order holds plain pointers, so the entry has to go before the part does.
CompoundPart::~CompoundPart() {
    if (partsEntry)
        world.partsFrontToBack.erase(*partsEntry);
}

void CompoundPart::render(RenderTarget* target, int32_t xoffset, int32_t yoffset) {
    if (!parent->visible)
        return;
    const int32_t ax = wrapAdd(xoffset, truncated(parent->x));
    const int32_t ay = wrapAdd(yoffset, truncated(parent->y));
    // Only the agent's screen position is passed on; partRender adds the part's own x and y.
    partRender(target, ax, ay);
    if (!parent->displaycore)
        return;
    // The core diamond, inside the part's own rectangle.
    const int32_t bx = wrapAdd(ax, x), by = wrapAdd(ay, y);
    const int32_t w = getWidth(), h = getHeight();
    // Halves round down: a part 21 wide has its top and bottom corners 10 pixels from the left
    // edge.
    const int32_t w2 = w / 2, h2 = h / 2;
    constexpr uint32_t colour = 0xff0000cc;
    target->renderLine(bx + w2, by, bx + w, by + h2, colour);
    target->renderLine(bx + w, by + h2, bx + w2, by + h, colour);
    target->renderLine(bx + w2, by + h, bx, by + h2, colour);
    target->renderLine(bx, by + h2, bx + w2, by, colour);
}

bool CompoundPart::showOnRemoteCameras() {
    return !(parent->attr & Agent::attrCameraShy);
}

// The part's plane is an offset from its agent's: an agent on 100 with a part on 5 gives 105.
int32_t CompoundPart::getZOrder() const {
    return wrapAdd(parent->getZOrder(), zorder);
}

void CompoundPart::zapZOrder() {
    renderable::zapZOrder();
    if (partsEntry) {
        world.partsFrontToBack.erase(*partsEntry);
        // Without the reset, the destructor or the next addZOrder would erase the same entry a
        // second time.
        partsEntry.reset();
    }
}

void CompoundPart::addZOrder() {
    renderable::addZOrder();
    // An earlier entry is replaced, so repeated calls still leave the part in the order once.
    if (partsEntry)
        world.partsFrontToBack.erase(*partsEntry);
    partsEntry = world.partsFrontToBack.insert(this);
}

// A part that takes the focus overrides this and the two key handlers, as BubblePart does; on
// other parts a call is an error.
void CompoundPart::loseFocus() {
    throw creaturesException("impossible loseFocus() call");
}

// Turns a position within the part into a world position: a click at (3, 4) on a part at (10, 20)
// of an agent at (100, 200) becomes (113, 224). In C1 and C2 CompoundAgent::handleClick takes the
// agent's position off again for its hotspots.
int CompoundPart::handleClick(float clickx, float clicky) {
    return parent->handleClick(clickx + static_cast<float>(x) + parent->x,
                               clicky + static_cast<float>(y) + parent->y);
}

void CompoundPart::handleTranslatedChar(unsigned char) {
    throw creaturesException("impossible handleTranslatedChar() call");
}

void CompoundPart::handleRawKey(int) {
    throw creaturesException("impossible handleRawKey() call");
}

bool CompoundPart::canClick() {
    return parent->attr & Agent::attrActivateable;
}

void CompoundPart::reportError(const std::string& message) {
    // Taken before the report, which may drop the last other reference to the agent and with it
    // this part. It is null while no shared pointer owns the agent yet.
    std::shared_ptr<Agent> keep = parent->weak_from_this().lock();
    parent->unhandledException(message, false);
    // Killed by the report: drawing or ticking may be walking over this very part.
    if (keep && keep->isDying())
        world.killedDuringWalk.push_back(std::move(keep));
}

// AnimatablePart

void AnimatablePart::updateAnimation() {
    // frameno is the next entry to show. Once it has run past the end, the animation rests on its
    // last pose.
    if (animation.empty() || frameno >= animation.size())
        return;
    // 255 is a jump, not a pose. As the last entry it restarts the string: 5 6 255 shows 5, 6, 5,
    // 6. Otherwise the entry after it is the index to go to: 3 4 255 1 shows 3, then 4 on each
    // later step.
    if (animation[frameno] == 255) {
        if (frameno == animation.size() - 1) {
            frameno = 0;
        } else {
            const unsigned int target = animation[frameno + 1];
            if (target >= animation.size()) {
                reportError(fmt::format("internal animation error: tried looping back to frame {} but that "
                                        "is beyond animation size {}",
                                        target, animation.size()));
                // An empty animation ends the updates at the check above, so the same error is not
                // reported on each step.
                animation.clear();
                return;
            }
            frameno = target;
        }
    }
    setPose(animation[frameno]);
    frameno++;
}

// SpritePart

SpritePart::SpritePart(Agent* owner, unsigned int partid, const std::string& spritefile, uint32_t firstimage,
                       int32_t partx, int32_t party, int32_t z)
    : AnimatablePart(owner, partid, partx, party, z), is_transparent(engine.version > 2),
      firstimg(firstimage), spriteno(firstimage) {
    sprite = world.gallery.getImage(spritefile);
    caos_assert(sprite);
    origsprite = sprite;
    // In "cv" the part starts on frame 0, though firstimg stays as given and later poses still
    // count from it. With bitmap sprites the index is kept even when it is out of range; until it
    // names a real frame the part measures 0 by 0.
    if (firstimg >= sprite->numframes()) {
        if (engine.gametype == "cv")
            spriteno = 0;
        else if (!engine.bmpsprites)
            throw caosException(
                fmt::format("Failed to create sprite part: first sprite {} is beyond {} sprite(s) in file",
                            firstimg, sprite->numframes()));
    }
}

bool SpritePart::frameInFile() const {
    return spriteno < sprite->numframes();
}

void SpritePart::partRender(RenderTarget* target, int32_t px, int32_t py) {
    const uint32_t n = sprite->numframes();
    // C2 falls back to the last frame and leaves the pose number alone. The other games, or a file
    // without frames, report the error and draw nothing.
    if (!frameInFile()) {
        if (engine.version == 2 && n > 0) {
            spriteno = n - 1;
        } else {
            reportError(fmt::format(
                "pose to be rendered {} (firstimg {}, base {}) was past end of sprite file '{}' ({} sprites)",
                pose, firstimg, base, sprite->getName(), n));
            return;
        }
    }
    target->renderImage(sprite, spriteno, wrapAdd(px, x), wrapAdd(py, y), has_alpha, alpha, draw_mirrored,
                        false);
}

// With a framerate above 1 the delay runs from 0 up to the framerate and back, and the animation
// steps when it returns to 0: framerate 3 gives one step in four ticks. At 0 or 1 the delay is not
// advanced, so a delay of 0 means a step on each tick.
void SpritePart::tick() {
    if (!animation.empty() && framerate > 1) {
        framedelay++;
        if (framedelay == static_cast<uint32_t>(framerate) + 1)
            framedelay = 0;
    }
    if (framedelay == 0)
        updateAnimation();
}

int32_t SpritePart::getWidth() {
    return frameInFile() ? sprite->width(spriteno) : 0;
}

int32_t SpritePart::getHeight() {
    return frameInFile() ? sprite->height(spriteno) : 0;
}

void SpritePart::setPose(unsigned int p) {
    const uint32_t n = sprite->numframes();
    // Summed in 64 bits so that a huge pose cannot wrap round to a valid frame. First image 10,
    // base 4 and pose 2 ask for frame 16, which needs at least 17 frames.
    const uint64_t wanted = uint64_t(firstimg) + base + p;
    if (wanted < n) {
        spriteno = static_cast<uint32_t>(wanted);
        pose = p;
    } else if (engine.version == 2) {
        // C2 shows the last frame instead; a file without frames has none to show.
        if (n > 0)
            spriteno = n - 1;
        // The requested pose is remembered although another frame is shown, so a later sprite
        // change tries it again.
        pose = p;
    } else {
        // Here both the pose and the frame shown stay as they were.
        reportError(
            fmt::format("new pose {} (firstimg {}, base {}) was past end of sprite file '{}' ({} sprites)", p,
                        firstimg, base, sprite->getName(), n));
    }
}

void SpritePart::changeSprite(const std::string& spritefile, uint32_t fimg) {
    std::shared_ptr<creaturesImage> spr = world.gallery.getImage(spritefile);
    caos_assert(spr);
    base = 0;
    if (engine.bmpsprites && sprite->numframes() > 0) {
        // A new bitmap is cut into frames of the size of the old one.
        auto* current = dynamic_cast<bmpImage*>(sprite.get());
        auto* next = dynamic_cast<bmpImage*>(spr.get());
        // This has to come before the frame check below, because the block size decides how many
        // frames the bitmap has.
        if (current && next)
            next->setBlockSize(sprite->width(0), sprite->height(0));
    }
    caos_assert(spr->numframes() > fimg);
    firstimg = fimg;
    sprite = origsprite = spr;
    // The current pose carries over, now counted from the new first image: first image 5 and pose
    // 2 show frame 7.
    setPose(pose);
}

// Unlike changeSprite, this keeps the first image and only clears the base.
void SpritePart::setSprite(std::shared_ptr<creaturesImage> spr) {
    caos_assert(spr);
    sprite = origsprite = std::move(spr);
    base = 0;
    setPose(pose);
}

// Starts from the untinted original, so a new tint replaces the previous one instead of adding to
// it.
void SpritePart::tint(int red, int green, int blue, int rotation, int swap) {
    sprite = world.gallery.tint(origsprite, red, green, blue, rotation, swap);
}

bool SpritePart::transparentAt(int32_t px, int32_t py) {
    // A part with no frame to show counts as transparent everywhere.
    if (!frameInFile())
        return true;
    // The hit test's bounds take in the column and row just past the frame; they hit like
    // the rest of the part.
    if (px < 0 || py < 0 || px >= sprite->width(spriteno) || py >= sprite->height(spriteno))
        return false;
    return sprite->transparentAt(spriteno, static_cast<unsigned>(px), static_cast<unsigned>(py));
}

// ButtonPart

ButtonPart::ButtonPart(Agent* owner, unsigned int partid, const std::string& spritefile, uint32_t firstimage,
                       int32_t partx, int32_t party, int32_t z, const bytestring& hoveranim, int32_t message,
                       int32_t option)
    : SpritePart(owner, partid, spritefile, firstimage, partx, party, z), messageid(message),
      hoveranimation(hoveranim), transparentClicks(option == 1) {}

void ButtonPart::mouseIn() {
    if (hoveranimation.empty())
        return;
    // Saved before it is overwritten, so that mouseOut can bring it back.
    savedanimation = animation;
    animation = hoveranimation;
    setFrameNo(0);
}

void ButtonPart::mouseOut() {
    if (hoveranimation.empty())
        return;
    // The saved animation restarts from its first frame, not where it was interrupted. If there
    // was none, the part keeps the last hover pose.
    animation = savedanimation;
    if (!animation.empty())
        setFrameNo(0);
}

// The button answers with its own message wherever it is hit, passing by the agent's click
// handling and its hotspots.
int ButtonPart::handleClick(float, float) {
    return scriptNumberForMessage(messageid);
}
