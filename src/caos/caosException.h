// Exceptions raised while compiling or running CAOS.
#pragma once

#include "fileformats/creaturesException.h"

#include <memory>
#include <string>

class script;

/// A CAOS error. The virtual machine records the failing script and token
/// (`trace`), so the report can show the source line with a caret under the token.
class caosException : public creaturesException {
public:
    explicit caosException(const std::string& message) : creaturesException(message) {}
    explicit caosException(const char* message) noexcept : creaturesException(message) {}
    caosException(const caosException& other) = default;

    /// Remembers the running script and the failing op's token index.
    void trace(std::shared_ptr<script> s, int pos) {
        failedScript = std::move(s);
        position = pos;
    }
    const std::shared_ptr<script>& getScript() const { return failedScript; }
    int getPosition() const { return position; }

    std::string describe() const override;

private:
    std::shared_ptr<script> failedScript;
    int position = -1;
};

class wrongCaosVarTypeException : public caosException {
public:
    explicit wrongCaosVarTypeException(const char* message) noexcept : caosException(message) {}
};

class badParamException : public caosException {
public:
    badParamException() noexcept : caosException("parameter type mismatch") {}
};

class notEnoughParamsException : public caosException {
public:
    notEnoughParamsException() noexcept : caosException("Not enough parameters") {}
};

class invalidAgentException : public caosException {
public:
    explicit invalidAgentException(const std::string& message) : caosException(message) {}
};

/// Throws caosException "<condition> thrown from <file>:<line>" when the condition is false.
#define caos_assert(x)                                                                                       \
    do {                                                                                                     \
        if (!(x))                                                                                            \
            throwCaosAssertion(#x, __FILE__, __LINE__);                                                      \
    } while (0)

/// Throws invalidAgentException naming the operand when the reference holds no living agent.
#define valid_agent(x)                                                                                       \
    do {                                                                                                     \
        if ((x).isNull())                                                                                    \
            throwInvalidAgent(#x, __FILE__, __LINE__);                                                       \
    } while (0)

[[noreturn]] void throwCaosAssertion(const char* condition, const char* file, int line);
[[noreturn]] void throwInvalidAgent(const char* name, const char* file, int line);
