// Variables and assignment, arithmetic, mathematics, random numbers and strings.
#include "caos/caosArithmetic.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "creatures/CreatureAgent.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/PointerAgent.h"
#include "world/Random.h"
#include "world/SimpleAgent.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include <fmt/format.h>

namespace {
constexpr int32_t intMin = std::numeric_limits<int32_t>::min();
constexpr int32_t intMax = std::numeric_limits<int32_t>::max();

// For the usual case of the commands that take a variable and a number: the variable
// under the top of the stack when both it and the number on top are ints, else null.
caosVar* intPairBelowTop(caosVM& vm) {
    std::vector<StackItem>& stack = vm.valueStack;
    if (stack.size() < 2)
        return nullptr;
    StackItem& top = stack.back();
    StackItem& below = stack[stack.size() - 2];
    if (top.isBytestring() || below.isBytestring() || !top.getCaosVar().hasInt() ||
        !below.getCaosVar().hasInt())
        return nullptr;
    return &below.getCaosVar();
}

void checkVariableIndex(int32_t index) {
    caos_assert(index >= 0 && index < 100);
}

[[noreturn]] void divideByZero() {
    throw caosException("attempt to divide by zero");
}

// Degrees and radians the way the games convert them: in double precision, with 2 pi
// written out.
constexpr double twoPi = 6.283185307179586;
float toDegrees(float radians) {
    return static_cast<float>(static_cast<double>(radians) * 360.0 / twoPi);
}
double toRadians(float degrees) {
    return static_cast<double>(degrees) * twoPi / 360.0;
}
} // namespace

// Variables.

/// VAxx (and VARx): a script variable; the compiler supplies its slot.
void v_VAxx(caosVM& vm) {
    // The slot is replaced by the variable's value where it lies.
    caosVar& slot = vm.topValue();
    int32_t index = slot.getInt();
    if (index < 0 || index >= 100) [[unlikely]] {
        vm.valueStack.pop_back();
        checkVariableIndex(index);
    }
    slot = vm.var[index];
}

void s_VARx(caosVM& vm) {
    int32_t index = vm.popInt();
    checkVariableIndex(index);
    vm.var[index] = std::move(vm.topValue());
    vm.valueStack.pop_back();
}

void v__P1_(caosVM& vm) {
    vm.push(vm._p_[0]);
}

void s__P1_(caosVM& vm) {
    vm._p_[0] = vm.popValue();
}

void v__P2_(caosVM& vm) {
    vm.push(vm._p_[1]);
}

void s__P2_(caosVM& vm) {
    vm._p_[1] = vm.popValue();
}

/// SETV: a number, or an agent (a dying one gives no agent); a vector stores its int reading.
void c_SETV(caosVM& vm) {
    caosVar value = vm.popValue();
    caosVar& var = vm.varOperand();
    if (value.hasAgent()) {
        var.setAgent(value.getAgentRef().alive());
        return;
    }
    caos_assert(value.hasDecimal());
    if (value.hasVector())
        var.setInt(value.getInt());
    else
        var = std::move(value);
}

void c_SETA(caosVM& vm) {
    AgentRef agent = vm.popAgent();
    vm.varOperand().setAgent(agent.alive());
}

void c_SETS(caosVM& vm) {
    std::string text = vm.popString();
    vm.varOperand() = caosVar(std::move(text));
}

// Agent variables. The numbered ones take the number the compiler placed after their
// operands; the agent is checked before the number is looked at.

/// OVxx (and OBVx): a variable of TARG.
void v_OVxx(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    int32_t index = vm.popInt();
    checkVariableIndex(index);
    vm.push(targ.object_variables[index]);
}

void s_OBVx(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    int32_t index = vm.popInt();
    checkVariableIndex(index);
    targ.object_variables[index] = vm.popValue();
}

/// MVxx: a variable of OWNR.
void v_MVxx(caosVM& vm) {
    Agent& owner = liveOwner(vm);
    int32_t index = vm.popInt();
    checkVariableIndex(index);
    vm.push(owner.object_variables[index]);
}

void s_MVxx(caosVM& vm) {
    Agent& owner = liveOwner(vm);
    int32_t index = vm.popInt();
    checkVariableIndex(index);
    owner.object_variables[index] = vm.popValue();
}

namespace {
// AVAR's operands: the index is checked before the agent.
Agent& avarAgent(caosVM& vm, int32_t& index) {
    index = vm.popInt();
    AgentRef agent = vm.popAgent();
    checkVariableIndex(index);
    return liveAgent(agent);
}
} // namespace

/// AVAR: a numbered variable of any agent.
void v_AVAR(caosVM& vm) {
    int32_t index;
    Agent& agent = avarAgent(vm, index);
    vm.push(agent.object_variables[index]);
}

void s_AVAR(caosVM& vm) {
    int32_t index;
    Agent& agent = avarAgent(vm, index);
    agent.object_variables[index] = vm.popValue();
}

// Named variables: reading or writing a key that is not there creates it as int 0.

void v_NAME(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    caosVar key = vm.popValue();
    vm.push(targ.name_variables[key]);
}

void s_NAME(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    caosVar key = vm.popValue();
    targ.name_variables[key] = vm.popValue();
}

void v_MAME(caosVM& vm) {
    Agent& owner = liveOwner(vm);
    caosVar key = vm.popValue();
    vm.push(owner.name_variables[key]);
}

void s_MAME(caosVM& vm) {
    Agent& owner = liveOwner(vm);
    caosVar key = vm.popValue();
    owner.name_variables[key] = vm.popValue();
}

/// DELN: a key TARG does not have is no error.
void c_DELN(caosVM& vm) {
    caosVar key = vm.popValue();
    Agent& targ = liveTarg(vm);
    targ.name_variables.erase(key);
}

/// NAMN: the key after the variable's in TARG's named variables; the empty string starts
/// and ends the walk.
void c_NAMN(caosVM& vm) {
    caosVar& previous = vm.varOperand();
    Agent* targ = &liveTarg(vm); // a pointer: the assertion's text names it so
    auto& names = targ->name_variables;
    auto i = names.begin();
    if (!(previous.hasString() && previous.getString().empty())) {
        i = names.find(previous);
        caos_assert(i != targ->name_variables.end());
        ++i;
    }
    previous = i == names.end() ? caosVar(std::string()) : i->first;
}

/// GAMN: the GAME variable name after the given one; the empty string starts and ends.
void v_GAMN(caosVM& vm) {
    std::string previous = vm.popString();
    auto i = world.variables.begin();
    if (!previous.empty()) {
        i = world.variables.find(previous);
        caos_assert(i != world.variables.end());
        ++i;
    }
    vm.setResult(caosVar(i == world.variables.end() ? std::string() : i->first));
}

/// TYPE: 0 int, 1 float, 2 string; for agents -1 none, then by the agent's exact class,
/// 7 for a creature and -2 for any other class.
void v_TYPE(caosVM& vm) {
    caosVar value = vm.popValue();
    caos_assert(!value.isEmpty());
    int32_t type;
    switch (value.getType()) {
    case CAOSINT: type = 0; break;
    case CAOSFLOAT: type = 1; break;
    case CAOSSTR: type = 2; break;
    case CAOSAGENT: {
        const Agent* agent = value.getAgentRef().alive();
        if (!agent) {
            type = -1;
            break;
        }
        // The class test is exact: a lift, a blackboard or a call button is none of these.
        const std::type_info& kind = typeid(*agent);
        if (kind == typeid(SimpleAgent))
            type = 3;
        else if (kind == typeid(PointerAgent))
            type = 4;
        else if (kind == typeid(CompoundAgent))
            type = 5;
        else if (kind == typeid(Vehicle))
            type = 6;
        else if (dynamic_cast<const CreatureAgent*>(agent))
            type = 7;
        else
            type = -2;
        break;
    }
    default: throw creaturesException("caosVar confused us terribly in TYPE");
    }
    vm.setResult(caosVar(type));
}

// Arithmetic.

// ADDV and SUBV do the usual case, two ints, in their own bodies, and the rest in these
// functions, so that the usual case needs no registers saved.
namespace {
[[gnu::noinline]] void addvAnyKind(caosVM& vm) {
    caosVar value = vm.popValue();
    caosVar& var = vm.varOperand();
    if (addToNumber<false>(var, value))
        return;
    if (value.hasFloat())
        var.setFloat(value.getFloat());
    else
        var.setInt(value.getInt());
}
} // namespace

/// ADDV: a float variable takes the float sum; an int variable the float sum truncated, so
/// it stays an int; any other content is replaced by the value.
void c_ADDV(caosVM& vm) {
    if (caosVar* var = intPairBelowTop(vm)) [[likely]] {
        int32_t a = var->getInt(), b = vm.valueStack.back().getCaosVar().getInt();
        if (exactInFloat(a, b)) [[likely]] {
            var->setInt(a + b);
            vm.valueStack.pop_back();
            return;
        }
    }
    addvAnyKind(vm);
}

namespace {
[[gnu::noinline]] void subvAnyKind(caosVM& vm) {
    caosVar value = vm.popValue();
    if (!addToNumber<true>(vm.varOperand(), value))
        throw badParamException();
}
} // namespace

/// SUBV: as ADDV with the difference; only an int or a float variable can be changed.
void c_SUBV(caosVM& vm) {
    if (caosVar* var = intPairBelowTop(vm)) [[likely]] {
        int32_t a = var->getInt(), b = vm.valueStack.back().getCaosVar().getInt();
        if (exactInFloat(a, b)) [[likely]] {
            var->setInt(a - b);
            vm.valueStack.pop_back();
            return;
        }
    }
    subvAnyKind(vm);
}

/// MULV: a float on either side gives the float product; two ints the wrapped int product.
void c_MULV(caosVM& vm) {
    caosVar value = vm.popValue();
    caosVar& var = vm.varOperand();
    if (var.hasFloat() || value.hasFloat()) {
        float factor = value.getFloat();
        var.setFloat(var.getFloat() * factor);
    } else if (var.hasInt() && value.hasInt()) {
        var.setInt(wrapToInt(static_cast<int64_t>(var.getInt()) * value.getInt()));
    } else {
        throw badParamException();
    }
}

/// DIVV: the old games divide the int readings; the c2e games divide two ints as ints and
/// anything else as floats. The quotient of the most negative int by -1 wraps around to
/// itself rather than trapping.
void c_DIVV(caosVM& vm) {
    caosVar div = vm.popValue();
    caos_assert(div.hasDecimal());
    if (div.getFloat() == 0.0f)
        divideByZero();
    caosVar& var = vm.varOperand();
    if (engine.version < 3 && var.hasDecimal()) {
        int32_t divisor = div.getInt();
        if (divisor == 0)
            divideByZero();
        var.setInt(wrapToInt(static_cast<int64_t>(var.getInt()) / divisor));
    } else if (var.hasInt() && div.hasInt()) {
        var.setInt(wrapToInt(static_cast<int64_t>(var.getInt()) / div.getInt()));
    } else if (!var.hasInt() && !var.hasFloat()) {
        throw badParamException();
    } else {
        var.setFloat(var.getFloat() / valueAsFloat(div));
    }
}

/// MODV: the remainder with the sign of the variable. A divisor of 0 is the division's
/// error; the most negative int modulo -1 is 0 rather than a trap.
void c_MODV(caosVM& vm) {
    int32_t divisor = vm.popInt();
    caosVar& var = vm.varOperand();
    if (!var.hasInt())
        throw badParamException();
    if (divisor == 0)
        divideByZero();
    var.setInt(static_cast<int32_t>(static_cast<int64_t>(var.getInt()) % divisor));
}

void c_NEGV(caosVM& vm) {
    caosVar& var = vm.varOperand();
    if (var.hasFloat())
        var.setFloat(-var.getFloat());
    else if (var.hasInt())
        var.setInt(wrapToInt(-static_cast<int64_t>(var.getInt())));
    else
        throw badParamException();
}

void c_ABSV(caosVM& vm) {
    caosVar& var = vm.varOperand();
    if (var.hasFloat())
        var.setFloat(std::fabs(var.getFloat()));
    else if (var.hasInt())
        var.setInt(wrapToInt(std::abs(static_cast<int64_t>(var.getInt()))));
    else
        throw badParamException();
}

void c_ANDV(caosVM& vm) {
    int32_t mask = vm.popInt();
    caosVar& var = vm.varOperand();
    if (!var.hasInt())
        throw badParamException();
    var.setInt(var.getInt() & mask);
}

void c_ORRV(caosVM& vm) {
    int32_t bits = vm.popInt();
    caosVar& var = vm.varOperand();
    if (!var.hasInt())
        throw badParamException();
    var.setInt(var.getInt() | bits);
}

void c_POWV(caosVM& vm) {
    float exponent = vm.popFloat();
    caosVar& var = vm.varOperand();
    var.setFloat(std::pow(var.getFloat(), exponent));
}

// Random numbers.

void c_RNDV(caosVM& vm) {
    int32_t high = vm.popInt();
    int32_t low = vm.popInt();
    vm.varOperand().setInt(randomBetween(low, high));
}

void v_RAND(caosVM& vm) {
    int32_t second = vm.popInt();
    int32_t first = vm.popInt();
    vm.setResult(caosVar(randomBetween(first, second)));
}

// Mathematics.

void v_ACOS(caosVM& vm) {
    vm.setResult(caosVar(toDegrees(std::acos(vm.popFloat()))));
}

void v_ASIN(caosVM& vm) {
    vm.setResult(caosVar(toDegrees(std::asin(vm.popFloat()))));
}

void v_ATAN(caosVM& vm) {
    vm.setResult(caosVar(toDegrees(std::atan(vm.popFloat()))));
}

void v_COS_(caosVM& vm) {
    vm.setResult(caosVar(static_cast<float>(std::cos(toRadians(vm.popFloat())))));
}

void v_SIN_(caosVM& vm) {
    vm.setResult(caosVar(static_cast<float>(std::sin(toRadians(vm.popFloat())))));
}

void v_TAN_(caosVM& vm) {
    vm.setResult(caosVar(static_cast<float>(std::tan(toRadians(vm.popFloat())))));
}

void v_SQRT(caosVM& vm) {
    float x = vm.popFloat();
    caos_assert(x >= 0);
    vm.setResult(caosVar(std::sqrt(x)));
}

void v_FTOI(caosVM& vm) {
    vm.setResult(caosVar(vm.popInt()));
}

void v_ITOF(caosVM& vm) {
    vm.setResult(caosVar(vm.popFloat()));
}

// Strings. Lengths, indexes and characters count bytes; script indexes start at 1.

/// ADDS: a sum past the string limit is an error that leaves the variable as it was.
void c_ADDS(caosVM& vm) {
    std::string text = vm.popString();
    caosVar* variable = &vm.varOperand();
    caos_assert(variable->hasString());
    std::string& str = variable->getString();
    checkStringLength("ADDS", str.size(), text.size());
    str += text;
}

/// CHAR (command): replaces one byte of the string in the variable.
void c_CHAR(caosVM& vm) {
    int32_t character = vm.popInt();
    int32_t index = vm.popInt();
    caosVar* str = &vm.varOperand();
    // Unsigned, so a negative character fails too.
    caos_assert(0 <= character && character <= 255);
    caos_assert(str->hasString());
    caos_assert(index >= 1);
    std::string& mystr = str->getString();
    caos_assert(mystr.size() >= (unsigned int)index);
    mystr[static_cast<size_t>(index) - 1] = static_cast<char>(character);
}

/// CHAR (expression): the byte at the index, from 0 to 255.
void v_CHAR(caosVM& vm) {
    int32_t index = vm.popInt();
    std::string str = vm.popString();
    caos_assert(index >= 1);
    caos_assert(str.size() >= (unsigned int)index);
    vm.setResult(caosVar(int32_t(static_cast<unsigned char>(str[static_cast<size_t>(index) - 1]))));
}

void v_STRL(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(vm.popString().size())));
}

/// SUBS: count bytes from start on; a negative count, or one past the end, takes the rest.
/// A start outside 1 to the length + 1 is the string library's range error, which keeps
/// its classic text here whatever the library's own says.
void v_SUBS(caosVM& vm) {
    int32_t count = vm.popInt();
    int32_t start = vm.popInt();
    std::string str = vm.popString();
    int64_t position = static_cast<int64_t>(start) - 1;
    if (position < 0 || static_cast<uint64_t>(position) > str.size())
        throw std::out_of_range("invalid string position");
    size_t length = count < 0 ? std::string::npos : static_cast<size_t>(count);
    vm.setResult(caosVar(str.substr(static_cast<size_t>(position), length)));
}

/// SINS: the 1-based position of the search string at or after the index, or -1.
void v_SINS(caosVM& vm) {
    std::string search = vm.popString();
    int32_t index = vm.popInt();
    caos_assert(index > 0);
    std::string str = vm.popString();
    size_t found = str.find(search, static_cast<size_t>(index) - 1);
    vm.setResult(caosVar(found == std::string::npos ? int32_t(-1) : static_cast<int32_t>(found + 1)));
}

/// LOWA: only the bytes A to Z change, whatever the locale.
void v_LOWA(caosVM& vm) {
    std::string str = vm.popString();
    for (char& c : str)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    vm.setResult(caosVar(std::move(str)));
}

void v_UPPA(caosVM& vm) {
    std::string str = vm.popString();
    for (char& c : str)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    vm.setResult(caosVar(std::move(str)));
}

namespace {
// Blanks and digits as the C library's number readers take them, whatever the locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The longest decimal number at the start of `text`, in double precision and independent of
// the locale: a sign (from_chars refuses '+'), digits with an optional point, an optional
// exponent. Nothing readable gives 0; beyond the double range the exponent's sign decides
// between infinity and 0.
double readDecimal(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    double value = 0.0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range) {
        std::string_view number(text.data(), static_cast<size_t>(end - text.data()));
        size_t e = number.find_first_of("eE");
        bool tiny = e != number.npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}
} // namespace

/// STOI: leading blanks, a sign and the longest run of digits; the rest is ignored. Numbers
/// beyond the int range give the nearest int.
void v_STOI(caosVM& vm) {
    std::string str = vm.popString();
    size_t i = 0;
    while (i < str.size() && isBlank(str[i]))
        i++;
    bool negative = false;
    if (i < str.size() && (str[i] == '+' || str[i] == '-'))
        negative = str[i++] == '-';
    int64_t magnitude = 0;
    for (; i < str.size() && isAsciiDigit(str[i]); i++)
        magnitude = std::min<int64_t>(magnitude * 10 + (str[i] - '0'), int64_t(1) << 32);
    int64_t value = negative ? -magnitude : magnitude;
    vm.setResult(caosVar(static_cast<int32_t>(std::clamp<int64_t>(value, intMin, intMax))));
}

/// STOF: leading blanks, then the longest prefix that reads as a decimal number (sign,
/// digits with an optional point, an optional exponent); the rest is ignored. Read the same
/// in every locale.
void v_STOF(caosVM& vm) {
    std::string str = vm.popString();
    size_t i = 0;
    while (i < str.size() && isBlank(str[i]))
        i++;
    vm.setResult(caosVar(static_cast<float>(readDecimal(std::string_view(str).substr(i)))));
}

/// VTOS: an int as "%i", anything else as its float reading with "%f".
void v_VTOS(caosVM& vm) {
    caosVar& value = vm.topValue();
    std::string text =
        value.hasInt() ? fmt::format("{}", value.getInt()) : fmt::format("{:f}", value.getFloat());
    vm.valueStack.pop_back();
    vm.setResult(caosVar(std::move(text)));
}
