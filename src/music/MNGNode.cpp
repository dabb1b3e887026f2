// The MNG node tree: dumps and the binding of variable references.
#include "music/MNGNode.h"

#include "fileformats/creaturesException.h"
#include "music/MNGFile.h"

#include <fmt/printf.h>

namespace {

/// A newline, then every child's text followed by a newline.
std::string childListText(const MNGNodeList& children) {
    std::string text = "\n";
    for (const auto& child : children)
        text += child->dump() + "\n";
    return text;
}

// Children are visited in list order, which named variables depend on: a layer's declaration
// registers itself when visited, so a reference visited before it stays unbound.
void postProcessAll(MNGNodeList& children, MNGPostProcessContext& context) {
    for (auto& child : children)
        child->postProcess(context);
}

// Six decimals whatever the size: 0.5 becomes 0.500000 and 0.0000001 becomes 0.000000, so a dump
// can lose a tiny value.
std::string constantText(float value) {
    return fmt::sprintf("%f", static_cast<double>(value));
}

} // namespace

std::string MNGNode::dump() const {
    return "[unknown node]";
}

// Constants, waves and effect uses inherit this empty pass. A node type that owns other nodes has
// to override it, or the references below it stay unbound.
void MNGNode::postProcess(MNGPostProcessContext&) {}

std::string MNGNamedNode::dump() const {
    return std::string("[unknown named node: ") + name + "]";
}

std::string MNGEffectDecNode::dump() const {
    return std::string("Effect(") + name + ") { " + childListText(children) + "}\n";
}

void MNGEffectDecNode::postProcess(MNGPostProcessContext& context) {
    postProcessAll(children, context);
}

std::string MNGTrackDecNode::dump() const {
    return std::string("Track(") + name + ") { " + childListText(children) + "}\n";
}

// The children see this track until the reset. If one of them throws, the reset is skipped, so a
// context must not be reused after a failed pass.
void MNGTrackDecNode::postProcess(MNGPostProcessContext& context) {
    context.track = this;
    postProcessAll(children, context);
    context.track = nullptr;
}

std::string MNGEffectNode::dump() const {
    return std::string("Effect(") + name + ")";
}

// Set first because declarations register in this layer and references look there. The reset is to
// null, not to an earlier layer, so the pass does not support nested layers.
void MNGLayer::postProcess(MNGPostProcessContext& context) {
    context.layer = this;
    postProcessAll(children, context);
    context.layer = nullptr;
}

std::string MNGAleotoricLayerNode::dump() const {
    return std::string("AleotoricLayer(") + name + ") { " + childListText(children) + "}\n";
}

std::string MNGLoopLayerNode::dump() const {
    return std::string("LoopLayer(") + name + ") { " + childListText(children) + "}\n";
}

std::string MNGVariableDecNode::dump() const {
    return std::string("Variable(") + name + ", " + initialValue->dump() + ")";
}

// The initial value is left alone: it is evaluated without any enclosing context.
void MNGVariableDecNode::postProcess(MNGPostProcessContext& context) {
    // A second declaration of a name replaces the first for references visited later; earlier ones
    // keep the first.
    if (context.layer)
        context.layer->variables[name] = this;
}

// Building a node may claim the file's next sample, so build order fixes the numbering: new waves
// a, b, a get 0, 1, 0. The lookup reads this->name because the parameter has already been moved
// from.
MNGWaveNode::MNGWaveNode(std::string name, MNGFile& file)
    : MNGNamedNode(std::move(name)), sampleIndex(file.getSampleForName(this->name)) {}

std::string MNGWaveNode::dump() const {
    return std::string("Wave(") + name + ")";
}

std::string MNGStageNode::dump() const {
    return std::string("Stage { ") + childListText(children) + "}\n";
}

void MNGStageNode::postProcess(MNGPostProcessContext& context) {
    context.stage = this;
    postProcessAll(children, context);
    context.stage = nullptr;
}

std::string MNGUpdateNode::dump() const {
    return std::string("Update { ") + childListText(children) + "}\n";
}

// Adds no context, so an Interval assigned here refers to the enclosing voice, or to the layer
// outside a voice.
void MNGUpdateNode::postProcess(MNGPostProcessContext& context) {
    postProcessAll(children, context);
}

std::string MNGVoiceNode::dump() const {
    return std::string("Voice { ") + childListText(children) + "}\n";
}

void MNGVoiceNode::postProcess(MNGPostProcessContext& context) {
    context.voice = this;
    postProcessAll(children, context);
    context.voice = nullptr;
}

std::string MNGVariableNode::dump() const {
    switch (kind) {
    case MNGVariableKind::named: return name;
    case MNGVariableKind::interval: return "Interval";
    case MNGVariableKind::volume: return "Volume";
    case MNGVariableKind::pan: return "Pan";
    }
    return "MNGVariableNodeIsConfused";
}

void MNGVariableNode::postProcess(MNGPostProcessContext& context) {
    switch (kind) {
    // An undeclared name gives null, and the lookup itself adds a null entry to the layer's map,
    // so readers of that map must expect null.
    case MNGVariableKind::named:
        // Only layers declare variables; elsewhere (a stage, a track setting) the reference stays
        // unbound and playback reports it when it evaluates the expression.
        if (context.layer)
            declaration = context.layer->variables[name];
        return;
    // The voice is tried first because the layer around it is set at the same time.
    case MNGVariableKind::interval:
        if (context.voice)
            target = context.voice;
        else if (context.layer)
            target = context.layer;
        else
            throw creaturesException("wah, interval in variable node confused me");
        return;
    // A voice is passed over here: Volume in a voice of a layer binds to the layer.
    case MNGVariableKind::volume:
        if (context.stage)
            target = context.stage;
        else if (context.layer)
            target = context.layer;
        else if (context.track)
            target = context.track;
        else
            throw creaturesException("wah, volume in variable node confused me");
        return;
    // Unlike volume, a track is no fallback, so Pan directly in a track throws.
    case MNGVariableKind::pan:
        if (context.stage)
            target = context.stage;
        else if (context.layer)
            target = context.layer;
        else
            throw creaturesException("wah, pan in variable node confused me");
        return;
    }
    throw creaturesException("wah, unknown variabletype in variable node");
}

std::string MNGAssignmentNode::dump() const {
    return variable->dump() + " = " + expression->dump();
}

// Both sides bind in the same context: in a layer's update, Volume = Multiply(Volume, 0.500000)
// points both at that layer.
void MNGAssignmentNode::postProcess(MNGPostProcessContext& context) {
    variable->postProcess(context);
    expression->postProcess(context);
}

std::string MNGConditionNode::dump() const {
    return std::string("Condition(") + variable->dump() + ", " + constantText(minimum) + ", " +
           constantText(maximum) + ")";
}

void MNGConditionNode::postProcess(MNGPostProcessContext& context) {
    variable->postProcess(context);
}

std::string MNGConstantNode::dump() const {
    return constantText(value);
}

void MNGBinaryExpression::postProcess(MNGPostProcessContext& context) {
    left->postProcess(context);
    right->postProcess(context);
}

std::string MNGBinaryExpression::dumpAs(const char* keyword) const {
    return std::string(keyword) + "(" + left->dump() + ", " + right->dump() + ")";
}

// The setting does not enter the context itself: Volume inside a track's own setting binds to the
// track.
void MNGExpressionContainer::postProcess(MNGPostProcessContext& context) {
    expression->postProcess(context);
}

std::string MNGExpressionContainer::dumpAs(const char* keyword) const {
    return std::string(keyword) + "(" + expression->dump() + ")";
}
