// Renderables and the two orders the world keeps its parts in: drawing (back first) and
// hit-testing (front first).
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <set>

class CompoundPart;
class RenderTarget;
class renderable;

/// The drawing order: true when `a` is drawn before (behind) `b`. Planes compare unsigned,
/// so a negative plane is in front of every other, except in Sea-Monkeys mode, where they
/// compare signed; two parts of one plane go by `PartZOrder`, the one behind first.
struct RenderableZOrder {
    bool operator()(const renderable* a, const renderable* b) const;
};

/// The hit-testing order: true when part `a` is in front of part `b`. Parts of one agent go
/// by creation (the later one in front), parts of agents of one plane by their own planes,
/// others by their agents' planes.
struct PartZOrder {
    bool operator()(const CompoundPart* a, const CompoundPart* b) const;
};

/// Both orders are multisets that put a new element after the elements equal to it, so
/// equals stay in insertion order. Elements are erased through the position kept at
/// insertion, never by searching: planes may change while an element is in the set. Their
/// nodes come from a memory resource the world gives them (see World).
using RenderSet = std::pmr::multiset<renderable*, RenderableZOrder>;
using PartSet = std::pmr::multiset<CompoundPart*, PartZOrder>;

/// Something the world draws, kept in `World::renderSet` between `addZOrder` and `zapZOrder`.
class renderable {
public:
    renderable() = default;
    renderable(const renderable&) = delete;
    renderable& operator=(const renderable&) = delete;
    /// Leaves the render set if it is in it.
    virtual ~renderable();

    /// Draws into the target; the offsets are added to world coordinates (minus the camera's
    /// position).
    virtual void render(RenderTarget* target, int32_t xoffset, int32_t yoffset) = 0;
    /// Whether views other than the main camera's draw it too.
    virtual bool showOnRemoteCameras() { return true; }
    /// The plane it is drawn in.
    virtual int32_t getZOrder() const = 0;
    /// Leaves the render set.
    virtual void zapZOrder();
    /// Enters the render set behind the elements that sort equal to it.
    virtual void addZOrder();

    bool inRenderSet() const { return renderSetEntry.has_value(); }

private:
    std::optional<RenderSet::iterator> renderSetEntry;
};
