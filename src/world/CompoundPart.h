// Agent parts: the unit of drawing, clicking, focus and animation of an agent, and the
// sprite parts (dull, button, camera and graph parts).
#pragma once

#include "caos/caosVar.h"
#include "world/renderable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Agent;
class PartCamera;
class creaturesImage;

/// A rectangle placed relative to its agent, with a plane relative to the agent's, that draws
/// itself and reacts to the pointer. In both of the world's part orders from construction to
/// destruction; owned by its agent.
class CompoundPart : public renderable {
public:
    /// Enters the world's drawing and hit-testing orders.
    CompoundPart(Agent* owner, unsigned int id, int32_t x, int32_t y, int32_t z);
    ~CompoundPart() override;

    /// Draws the part at the agent's position unless the agent is invisible, then the
    /// agent's core diamond when it shows its core.
    void render(RenderTarget* target, int32_t xoffset, int32_t yoffset) override;
    /// False for camera-shy agents.
    bool showOnRemoteCameras() override;
    /// The agent's plane plus the part's own.
    int32_t getZOrder() const override;
    void zapZOrder() override;
    void addZOrder() override;

    /// Draws the part itself; (x, y) is the agent's position on the target.
    virtual void partRender(RenderTarget* target, int32_t x, int32_t y) = 0;
    virtual void tick() {}
    virtual void mouseIn() {}
    virtual void mouseOut() {}
    virtual bool canGainFocus() { return false; }
    virtual void gainFocus() {}
    /// Only parts that can gain the focus may lose it; the base throws.
    virtual void loseFocus();
    /// The event a click at (x, y), relative to the part, fires; -1 for none. The base asks
    /// the agent, at the point in world coordinates.
    virtual int handleClick(float clickx, float clicky);
    /// Keyboard input for the focused part; the base throws.
    virtual void handleTranslatedChar(unsigned char c);
    virtual void handleRawKey(int key);
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    /// Whether clicks reach the part: the agent's activateable bit.
    virtual bool canClick();

    Agent* getParent() const { return parent; }
    /// The part number within the agent; part 0 is the agent's first.
    unsigned int id;
    /// The part's top-left corner relative to the agent's position.
    int32_t x, y;
    /// The plane relative to the agent's.
    int32_t zorder;
    /// The agent's part sequence number when the part was made; orders the parts of one agent.
    uint32_t creationNumber;
    /// ALPH: drawn blended with `alpha` (0 opaque, 255 invisible).
    bool has_alpha = false;
    uint8_t alpha = 0;

protected:
    /// Reports a failure of the part as a script error of its agent. An agent that the report
    /// kills lives until the next world tick, so that a walk over the parts never loses its
    /// place.
    void reportError(const std::string& message);

private:
    Agent* parent;
    std::optional<PartSet::iterator> partsEntry;
};

/// A part that plays an animation string: a list of poses, where 255 at the end loops to the
/// start and 255 followed by an index jumps to that index.
class AnimatablePart : public CompoundPart {
public:
    using CompoundPart::CompoundPart;

    /// The index of the next byte of the animation to show.
    uint32_t frameno = 0;
    /// The ANIM string; empty when not animating.
    bytestring animation;

    virtual void setPose(unsigned int pose) = 0;
    virtual void setFrameNo(unsigned int index) = 0;
    /// One step of the animation; an animation without a loop stops on its last pose.
    void updateAnimation();
    /// Whether an animation is playing and has not reached its end (what OVER waits for).
    bool animationRunning() const { return !animation.empty() && frameno < animation.size(); }
};

/// A part showing one frame of a sprite file: first image + base + pose.
class SpritePart : public AnimatablePart {
public:
    /// Loads the sprite from the world's gallery. A missing sprite, or a first image past the
    /// file's frames (except in Creatures Village, which shows frame 0, and in Sea-Monkeys
    /// mode), throws caosException.
    SpritePart(Agent* owner, unsigned int id, const std::string& spritefile, uint32_t firstimage, int32_t x,
               int32_t y, int32_t z);

    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    /// Steps the animation once every frame rate + 1 ticks (every tick for rates 0 and 1).
    void tick() override;
    /// The size of the shown frame; 0 while it lies outside the sprite file.
    int32_t getWidth() override;
    int32_t getHeight() override;
    /// Shows first image + base + pose when the file has that frame. Otherwise C2 shows the
    /// last frame and the other games keep everything and report a script error.
    void setPose(unsigned int pose) override;
    void setFrameNo(unsigned int index) override { frameno = index; }
    /// Whether clicks on transparent pixels pass through the part.
    virtual bool isTransparent() { return is_transparent; }

    /// BASE: takes effect with the next pose.
    void setBase(unsigned int b) { base = b; }
    /// GALL: another sprite file; drops any tint. A missing file or a first image past its
    /// frames throws caosException.
    void changeSprite(const std::string& spritefile, uint32_t firstimage);
    /// Shows `image` (never null) from its first frame on, base 0.
    void setSprite(std::shared_ptr<creaturesImage> image);
    /// TINT: a tinted copy of the loaded sprite, so tints never accumulate; 128 changes nothing.
    void tint(int red, int green, int blue, int rotation, int swap);
    /// Whether the pixel at (x, y) of the shown frame, relative to the part, is transparent.
    /// Points outside the frame count as opaque, every point of a frame outside the file as
    /// transparent.
    bool transparentAt(int32_t px, int32_t py);

    const std::shared_ptr<creaturesImage>& getSprite() const { return sprite; }
    uint32_t getFirstImg() const { return firstimg; }
    uint32_t getPose() const { return pose; }
    uint32_t getBase() const { return base; }
    /// The absolute frame that is drawn.
    uint32_t getCurrentSprite() const { return spriteno; }

    /// TRAN: clicks on transparent pixels pass through.
    bool is_transparent;
    /// MIRA: draw the frame mirrored horizontally.
    bool draw_mirrored = false;
    /// FRAT: the animation steps once every `framerate` + 1 ticks.
    uint8_t framerate = 1;
    uint32_t framedelay = 0;

protected:
    /// Whether the shown frame lies in the sprite file; only then may it be read.
    bool frameInFile() const;

    std::shared_ptr<creaturesImage> origsprite, sprite;
    uint32_t firstimg, pose = 0, base = 0, spriteno;
};

/// A sprite part with nothing added.
class DullPart : public SpritePart {
public:
    using SpritePart::SpritePart;
};

/// A graph part; it draws only its sprite frame.
class GraphPart : public SpritePart {
public:
    using SpritePart::SpritePart;
};

/// A part that fires its message's event when clicked and plays a hover animation while the
/// pointer is over it.
class ButtonPart : public SpritePart {
public:
    /// `option` 1 lets clicks on transparent pixels pass through.
    ButtonPart(Agent* owner, unsigned int id, const std::string& spritefile, uint32_t firstimage, int32_t x,
               int32_t y, int32_t z, const bytestring& hoveranim, int32_t messageid, int32_t option);

    void mouseIn() override;
    void mouseOut() override;
    /// The event of the button's message, wherever the click is.
    int handleClick(float clickx, float clicky) override;
    bool canClick() override { return true; }
    bool isTransparent() override { return transparentClicks; }

    int32_t messageid;
    bytestring hoveranimation;

private:
    bool transparentClicks;
    /// The animation the hover animation replaced.
    bytestring savedanimation;
};
