// The services the engine asks of the operating system: the documents folder, a data folder
// chosen by the user, the preferred interface languages, the program's own path, the report
// of a fatal error and the signals that ask the program to stop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The user's documents folder: $XDG_DOCUMENTS_DIR, else $HOME/Documents (the password
/// database's home when HOME is unset). A missing folder is created; when that fails the
/// path is still given and the caller finds no directory there.
std::filesystem::path documentsDirectory();

/// A data folder chosen by the user. There is no folder picker here, so always nothing.
std::optional<std::filesystem::path> pickDataFolder();

/// The interface language names the user asked for, most preferred first, as the
/// environment gives them ("de_DE.UTF-8"): the entries of LANGUAGE (colon-separated), then
/// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
std::vector<std::string> preferredLanguageNames();

/// The absolute path of the running program; empty when the system does not say.
std::string programPath();

/// Tells the user about an error that ends the program: the caption, then the message, on
/// the error stream.
void showFatalError(const std::string& caption, const std::string& message);

/// Makes SIGINT and SIGTERM ask the program to stop instead of ending it: the first one of
/// either only raises the flag stopSignalled() reads, and puts both signals back to their
/// default action, so that a second one ends a program that hangs while shutting down.
void catchStopSignals();

/// True once SIGINT or SIGTERM has arrived after catchStopSignals().
bool stopSignalled();

} // namespace platform
