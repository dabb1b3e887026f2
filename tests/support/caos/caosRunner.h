// Test support: compile CAOS text in a dialect, run it, and return its output or listing.
#pragma once

#include <string>

/// Sets the engine's game type and version for a dialect: "c1" gives 1, "c2" 2, the rest 3.
void useDialect(const std::string& dialect);

/// Compiles `text` in `dialect`, installs its event scripts, runs the installation script to
/// its end on a fresh machine without owner and gives what it wrote to its output stream, or
/// "### EXCEPTION: " + the error message when compiling or running fails.
/// runCaos("c3", "outv 3") gives "3".
std::string runCaos(const std::string& dialect, const std::string& text);

/// The listing (`script::dump`) of the installation script of `text`, or "### EXCEPTION: " +
/// the error message.
std::string listCaos(const std::string& dialect, const std::string& text);
