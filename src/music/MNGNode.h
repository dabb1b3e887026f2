// The node tree of an MNG music script: one class per construct of the language, each able to
// write itself back as script text and to take part in the pass that binds variable references.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MNGFile;
class MNGNode;
class MNGLayer;
class MNGVoiceNode;
class MNGStageNode;
class MNGTrackDecNode;
class MNGVariableDecNode;

/// An ordered list of owned nodes, in source order, never holding an empty entry.
using MNGNodeList = std::vector<std::unique_ptr<MNGNode>>;

/// What encloses the node being post-processed; each reference is null or set.
struct MNGPostProcessContext {
    MNGLayer* layer = nullptr;
    MNGFile* file = nullptr;
    MNGVoiceNode* voice = nullptr;
    MNGStageNode* stage = nullptr;
    MNGTrackDecNode* track = nullptr;
};

class MNGNode {
public:
    MNGNode() = default;
    MNGNode(const MNGNode&) = delete;
    MNGNode& operator=(const MNGNode&) = delete;
    /// The node written back as script text.
    virtual std::string dump() const;
    /// Binds the variable references below this node; throws when a fixed variable has
    /// nothing to refer to.
    virtual void postProcess(MNGPostProcessContext& context);
    virtual ~MNGNode() = default;
};

class MNGNamedNode : public MNGNode {
public:
    explicit MNGNamedNode(std::string name) : name(std::move(name)) {}
    std::string dump() const override;
    std::string name;
};

/// A top-level effect declaration: its stages.
class MNGEffectDecNode : public MNGNamedNode {
public:
    MNGEffectDecNode(std::string name, MNGNodeList children)
        : MNGNamedNode(std::move(name)), children(std::move(children)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    MNGNodeList children;
};

/// A top-level track declaration: its layers and settings.
class MNGTrackDecNode : public MNGNamedNode {
public:
    MNGTrackDecNode(std::string name, MNGNodeList children)
        : MNGNamedNode(std::move(name)), children(std::move(children)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    MNGNodeList children;
};

/// A use of an effect inside a layer or voice, by the effect's name.
class MNGEffectNode : public MNGNamedNode {
public:
    using MNGNamedNode::MNGNamedNode;
    std::string dump() const override;
};

/// What the two layer kinds share: their commands and the variables they declare.
class MNGLayer : public MNGNamedNode {
public:
    MNGLayer(std::string name, MNGNodeList children)
        : MNGNamedNode(std::move(name)), children(std::move(children)) {}
    void postProcess(MNGPostProcessContext& context) override;
    MNGNodeList children;
    /// The layer's variable declarations by name, filled by post-processing; not owned.
    std::map<std::string, MNGVariableDecNode*> variables;
};

class MNGAleotoricLayerNode : public MNGLayer {
public:
    using MNGLayer::MNGLayer;
    std::string dump() const override;
};

class MNGLoopLayerNode : public MNGLayer {
public:
    using MNGLayer::MNGLayer;
    std::string dump() const override;
};

class MNGExpression : public MNGNode {};

/// A variable with its initial value, at file level or inside a layer.
class MNGVariableDecNode : public MNGNamedNode {
public:
    MNGVariableDecNode(std::string name, std::unique_ptr<MNGExpression> initialValue)
        : MNGNamedNode(std::move(name)), initialValue(std::move(initialValue)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    std::unique_ptr<MNGExpression> initialValue;
};

/// A wave by name; the sample index is the file's for that name, taken when the node is built.
class MNGWaveNode : public MNGNamedNode {
public:
    MNGWaveNode(std::string name, MNGFile& file);
    std::string dump() const override;
    int32_t sampleIndex;
};

/// One stage of an effect: its pan, volume and delays.
class MNGStageNode : public MNGNode {
public:
    explicit MNGStageNode(MNGNodeList children) : children(std::move(children)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    MNGNodeList children;
};

/// An update block: its assignments.
class MNGUpdateNode : public MNGNode {
public:
    explicit MNGUpdateNode(MNGNodeList children) : children(std::move(children)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    MNGNodeList children;
};

/// A voice of an aleotoric layer: its waves, intervals, effects, conditions and updates.
class MNGVoiceNode : public MNGNode {
public:
    explicit MNGVoiceNode(MNGNodeList children) : children(std::move(children)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    MNGNodeList children;
};

/// The kinds of variable: a declared one by name, or one of the three fixed ones.
enum class MNGVariableKind : int32_t { named = 0, interval = 1, volume = 2, pan = 3 };

/// A variable read or assigned by an expression.
class MNGVariableNode : public MNGExpression {
public:
    /// A variable of the named kind.
    explicit MNGVariableNode(std::string name) : name(std::move(name)), kind(MNGVariableKind::named) {}
    /// One of the fixed variables, with an empty name.
    explicit MNGVariableNode(MNGVariableKind kind) : kind(kind) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    std::string name;
    MNGVariableKind kind;
    /// The declaration a named variable refers to; null until bound, and when nothing declares it.
    MNGVariableDecNode* declaration = nullptr;
    /// The node a fixed variable refers to (a voice, layer, stage or track); null until bound.
    MNGNode* target = nullptr;
};

class MNGAssignmentNode : public MNGNode {
public:
    MNGAssignmentNode(std::unique_ptr<MNGVariableNode> variable, std::unique_ptr<MNGExpression> expression)
        : variable(std::move(variable)), expression(std::move(expression)) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    std::unique_ptr<MNGVariableNode> variable;
    std::unique_ptr<MNGExpression> expression;
};

/// A voice plays only while the variable lies between the two bounds.
class MNGConditionNode : public MNGNode {
public:
    MNGConditionNode(std::unique_ptr<MNGVariableNode> variable, float minimum, float maximum)
        : variable(std::move(variable)), minimum(minimum), maximum(maximum) {}
    std::string dump() const override;
    void postProcess(MNGPostProcessContext& context) override;
    std::unique_ptr<MNGVariableNode> variable;
    float minimum, maximum;
};

class MNGConstantNode : public MNGExpression {
public:
    explicit MNGConstantNode(float value) : value(value) {}
    std::string dump() const override;
    float value;
};

/// An expression of two operands; the subclasses say which operation.
class MNGBinaryExpression : public MNGExpression {
public:
    MNGBinaryExpression(std::unique_ptr<MNGExpression> left, std::unique_ptr<MNGExpression> right)
        : left(std::move(left)), right(std::move(right)) {}
    void postProcess(MNGPostProcessContext& context) override;
    std::unique_ptr<MNGExpression> left, right;

protected:
    /// keyword "(" left ", " right ")"
    std::string dumpAs(const char* keyword) const;
};

#define MNG_BINARY_NODE(className, keyword)                                                                  \
    class className : public MNGBinaryExpression {                                                           \
    public:                                                                                                  \
        using MNGBinaryExpression::MNGBinaryExpression;                                                      \
        std::string dump() const override { return dumpAs(keyword); }                                        \
    };
MNG_BINARY_NODE(MNGAddNode, "Add")
MNG_BINARY_NODE(MNGSubtractNode, "Subtract")
MNG_BINARY_NODE(MNGMultiplyNode, "Multiply")
MNG_BINARY_NODE(MNGDivideNode, "Divide")
MNG_BINARY_NODE(MNGSineWaveNode, "SineWave")
MNG_BINARY_NODE(MNGCosineWaveNode, "CosineWave")
MNG_BINARY_NODE(MNGRandomNode, "Random")
#undef MNG_BINARY_NODE

/// A setting that holds one expression; the subclasses say which setting.
class MNGExpressionContainer : public MNGNode {
public:
    explicit MNGExpressionContainer(std::unique_ptr<MNGExpression> expression)
        : expression(std::move(expression)) {}
    void postProcess(MNGPostProcessContext& context) override;
    std::unique_ptr<MNGExpression> expression;

protected:
    /// keyword "(" expression ")"
    std::string dumpAs(const char* keyword) const;
};

#define MNG_CONTAINER_NODE(className, keyword)                                                               \
    class className : public MNGExpressionContainer {                                                        \
    public:                                                                                                  \
        using MNGExpressionContainer::MNGExpressionContainer;                                                \
        std::string dump() const override { return dumpAs(keyword); }                                        \
    };
MNG_CONTAINER_NODE(MNGPanNode, "Pan")
MNG_CONTAINER_NODE(MNGLayerVolumeNode, "Volume")
MNG_CONTAINER_NODE(MNGEffectVolumeNode, "Volume")
MNG_CONTAINER_NODE(MNGDelayNode, "Delay")
MNG_CONTAINER_NODE(MNGTempoDelayNode, "TempoDelay")
MNG_CONTAINER_NODE(MNGFadeInNode, "FadeIn")
MNG_CONTAINER_NODE(MNGFadeOutNode, "FadeOut")
MNG_CONTAINER_NODE(MNGBeatLengthNode, "BeatLength")
MNG_CONTAINER_NODE(MNGBeatSynchNode, "BeatSynch")
MNG_CONTAINER_NODE(MNGUpdateRateNode, "UpdateRate")
MNG_CONTAINER_NODE(MNGIntervalNode, "Interval")
#undef MNG_CONTAINER_NODE
