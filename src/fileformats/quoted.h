// Quoting names for the dump tools' messages.
#pragma once

#include <string>

/// The text between double quotes, with a backslash before every double quote and backslash in it.
std::string quoted(const std::string& text);
