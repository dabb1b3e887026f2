// The operating-system services of the engine, for POSIX systems.
#include "engine/platform.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Written only by the signal handler, read by the main loop.
volatile std::sig_atomic_t stopSignal = 0;

void restoreDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Only async-signal-safe work here: a flag and sigaction.
void onStopSignal(int) {
    stopSignal = 1;
    restoreDefault(SIGINT);
    restoreDefault(SIGTERM);
}

std::filesystem::path homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return {};
}
} // namespace

std::filesystem::path documentsDirectory() {
    std::filesystem::path documents = environment("XDG_DOCUMENTS_DIR");
    if (documents.empty())
        documents = homeDirectory() / "Documents";
    // A fresh account has no documents folder yet; the engine only needs one to put its
    // own data directory in.
    std::error_code ignored;
    std::filesystem::create_directories(documents, ignored);
    return documents;
}

std::optional<std::filesystem::path> pickDataFolder() {
    return std::nullopt;
}

std::vector<std::string> preferredLanguageNames() {
    std::vector<std::string> names;
    std::string list = environment("LANGUAGE");
    for (size_t start = 0; start < list.size();) {
        size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(variable);
        if (!value.empty()) {
            names.push_back(value);
            break;
        }
    }
    return names;
}

std::string programPath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

void showFatalError(const std::string& caption, const std::string& message) {
    std::cerr << caption << "\n" << message << std::endl;
}

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // Each handler keeps the other signal out while it runs; SA_RESTART lets blocking calls
    // such as the network port's go on, the main loop looks at the flag after every pass.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopSignalled() {
    return stopSignal != 0;
}

} // namespace platform
