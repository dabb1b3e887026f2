// The exception family's base: ownership of the message text and the copy notice.
#include "fileformats/creaturesException.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {
const char* duplicate(const char* text) {
    char* copy = strdup(text);
    if (!copy)
        std::abort(); // nothing sensible can report an out-of-memory failure here
    return copy;
}
} // namespace

creaturesException::creaturesException(const std::string& text)
    : owns(true), message(duplicate(text.c_str())) {}

creaturesException::creaturesException(const char* text) noexcept : owns(false), message(text) {}

creaturesException::creaturesException(const creaturesException& other)
    : std::exception(other), owns(true), message(nullptr) {
    std::cerr << "QA: creaturesException copy constructor called." << std::endl;
    message = duplicate(other.message);
}

creaturesException::~creaturesException() {
    if (owns)
        std::free(const_cast<char*>(message));
}

std::string creaturesException::describe() const {
    return message;
}
