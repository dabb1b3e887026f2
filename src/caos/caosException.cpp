// The report of a CAOS error: message, file, line and an excerpt with carets.
#include "caos/caosException.h"

#include "caos/caosScript.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace {
constexpr int contextBudget = 73; // characters of source shown around the failing token

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
} // namespace

void throwCaosAssertion(const char* condition, const char* file, int line) {
    throw caosException(fmt::format("{} thrown from {}:{}", condition, baseName(file), line));
}

void throwInvalidAgent(const char* name, const char* file, int line) {
    // Handlers write vm.targ or vm->owner; the report names just the operand.
    std::string operand = name;
    size_t cut = operand.find_last_of(".>");
    if (cut != std::string::npos)
        operand = operand.substr(cut + 1);
    throw invalidAgentException(
        fmt::format("Invalid agent handle: {} thrown from {}:{}", operand, baseName(file), line));
}

std::string caosException::describe() const {
    std::string out = std::string(what()) + "\n";
    if (!failedScript)
        return out + "Source information unavailable.\n";
    out += "in file " + failedScript->filename;

    const auto& tokens = failedScript->tokenInfo;
    if (position < 0 || !tokens || static_cast<size_t>(position) >= tokens->size())
        return out + "\n";
    int length = (*tokens)[static_cast<size_t>(position)].length;
    out += fmt::format(" near line {}", (*tokens)[static_cast<size_t>(position)].line);

    long offset = 0;
    for (int i = 0; i < position; i++)
        offset += (*tokens)[static_cast<size_t>(i)].length + 1;
    long end = offset + length;
    const std::string& text = *failedScript->code;
    long textLength = static_cast<long>(text.size());
    if (offset >= textLength || end >= textLength)
        return out + "\n";
    out += ":\n";

    // A window of context around the token, half before and half after; what one side
    // cannot use moves to the other, and each "..." takes three characters from its side.
    long before = 0, after = 0;
    if (length < contextBudget) {
        before = (contextBudget - length) / 2;
        after = contextBudget - before;
    }
    if (before > offset) {
        after += before - offset;
        before = offset;
    }
    if (end + after >= textLength) {
        long over = end + after - textLength;
        after -= over;
        before += over;
        before = std::min(before, offset);
    }
    int indent = 0;
    if (before < offset) {
        out += "...";
        indent = 3;
        if (before < 3)
            after -= 3 - before;
        before = std::max(0L, before - 3);
        after = std::max(0L, after);
    }
    bool closing = false;
    if (end + after < textLength) {
        closing = true;
        after -= 3;
        if (after < 0) {
            before = std::max(0L, before + after);
            after = 0;
        }
    }
    out += text.substr(static_cast<size_t>(offset - before),
                       static_cast<size_t>(end + after - (offset - before)));
    if (closing)
        out += "...";
    out += "\n";
    out += std::string(static_cast<size_t>(indent + before), ' ') +
           std::string(static_cast<size_t>(length), '^');
    return out + "\n";
}
