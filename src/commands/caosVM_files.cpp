// Journal files: the FILE commands that open, close, list and resolve the text files scripts
// keep in "Journal/" of the data directories, and the expressions that read the input stream.
#include "caos/caosVM.h"
#include "fileformats/directoryIndex.h"
#include "world/World.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {
/// The path of a journal. Slashes and backslashes become "_" and leading dots go, so the
/// name is a plain file name inside the journal directory whatever the script gave. A file
/// wanted for reading is first looked for in "Journal/" of every data directory; otherwise
/// directories 0, 1 and 2 are all the user data directory's journal directory, made when
/// missing.
fs::path journalPath(int32_t directory, std::string name, bool forReading) {
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    name.erase(0, name.find_first_not_of('.'));

    if (forReading) {
        std::string found = world.findDataFile("Journal/" + name);
        if (!found.empty())
            return found;
    }
    if (directory < 0 || directory > 2)
        throw caosException("unknown Journal directory");
    fs::path dir = fs::path(world.getUserDataDirectory()) / "Journal";
    if (!fs::exists(dir)) {
        fs::create_directory(dir);
        directoryIndex().noteChanged(dir);
    }
    caos_assert(fs::exists(dir) && fs::is_directory(dir));
    return dir / name;
}

/// A subdirectory of the journal directories named by a script: relative, and never
/// climbing out with "..". Backslashes separate as slashes do.
bool staysInJournal(std::string subdirectory) {
    for (char& c : subdirectory)
        if (c == '\\')
            c = '/';
    fs::path path(subdirectory);
    if (path.has_root_path())
        return false;
    for (const fs::path& part : path)
        if (part == "..")
            return false;
    return true;
}

std::istream& inputStream(caosVM& vm, const char* message) {
    if (!vm.inputstream)
        throw caosException(message);
    return *vm.inputstream;
}
} // namespace

/// FILE GLOB: the journals matching the name pattern, counted and listed one a line, become the
/// input stream. Only the main journal directories (1) can be listed.
void c_FILE_GLOB(caosVM& vm) {
    std::string pattern = vm.popString();
    int32_t directory = vm.popInt();
    size_t cut = pattern.find_last_of("/\\");
    std::string subdirectory = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    std::string wildcard = cut == std::string::npos ? pattern : pattern.substr(cut + 1);

    if (directory != 1)
        throw creaturesException("whoops, bramvel doesn't support FILE GLOB in world journal directory "
                                 "yet, bug vorrik");
    std::vector<std::string> files;
    // A pattern whose directory part would leave the journal directories lists nothing.
    if (staysInJournal(subdirectory)) {
        for (char& c : subdirectory)
            if (c == '\\')
                c = '/';
        files = world.findDataFiles("Journal/" + subdirectory, wildcard);
    }
    std::string text = std::to_string(files.size()) + "\n";
    for (const std::string& file : files)
        text += file + "\n";
    vm.inputstream = std::make_unique<std::istringstream>(text);
}

void c_FILE_ICLO(caosVM& vm) {
    vm.inputstream.reset();
}

/// FILE IOPE: a journal that cannot be opened leaves no input stream and no error; scripts
/// test INOK.
void c_FILE_IOPE(caosVM& vm) {
    std::string filename = vm.popString();
    int32_t directory = vm.popInt();
    vm.inputstream.reset();
    fs::path path = journalPath(directory, filename, true);
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return;
    auto in = std::make_unique<std::ifstream>(path);
    if (in->is_open())
        vm.inputstream = std::move(in);
}

/// FILE JDEL: resolves the journal's path, making the journal directory when missing;
/// no file is removed.
void c_FILE_JDEL(caosVM& vm) {
    std::string filename = vm.popString();
    int32_t directory = vm.popInt();
    journalPath(directory, filename, false);
}

/// FILE OCLO: frees a journal opened by FILE OOPE; a stream lent by the machine's user is
/// only detached.
void c_FILE_OCLO(caosVM& vm) {
    vm.closeOutputStream();
}

void c_FILE_OFLU(caosVM& vm) {
    if (vm.outputstream)
        vm.outputstream->flush();
}

/// FILE OOPE: a journal becomes the output stream, appended to or emptied first.
void c_FILE_OOPE(caosVM& vm) {
    int32_t append = vm.popInt();
    std::string filename = vm.popString();
    int32_t directory = vm.popInt();
    vm.closeOutputStream();
    fs::path path = journalPath(directory, filename, false);
    auto out = std::make_unique<std::ofstream>(path, append ? std::ios::app : std::ios::trunc);
    if (!out->is_open())
        throw caosException("FILE OOPE failed to open " + path.string());
    directoryIndex().noteChanged(path);
    vm.openOutputStream(std::move(out));
}

/// WEBB: the address is formed and nothing is launched.
void c_WEBB(caosVM& vm) {
    std::string address = "http://" + vm.popString();
}

void v_FVWM(caosVM& vm) {
    std::string name = vm.popString();
    constexpr std::string_view suffix = "_something";
    checkStringLength("FVWM", name.size(), suffix.size());
    vm.setResult(caosVar(name.append(suffix)));
}

void v_INNF(caosVM& vm) {
    std::istream& in = inputStream(vm, "no input stream in INNF!");
    float value = 0.0f;
    if (!(in >> value))
        value = 0.0f;
    vm.setResult(caosVar(value));
}

void v_INNI(caosVM& vm) {
    std::istream& in = inputStream(vm, "no input stream in INNI!");
    int32_t value = 0;
    if (!(in >> value))
        value = 0;
    vm.setResult(caosVar(value));
}

/// INNL: the rest of the current line, without its line feed, read as std::getline reads it.
/// A line longer than a string may hold is read to its end, so the stream goes on at the next
/// line, but only the first `maxStringLength` bytes are ever kept; then it is an error.
void v_INNL(caosVM& vm) {
    std::istream& in = inputStream(vm, "no input stream in INNL!");
    std::string line;
    uint64_t length = 0;
    bool extracted = false;
    // In pieces: istream::getline stops at the line feed (taking it), at the end of the
    // stream, or with failbit when the piece is full and the line goes on.
    char piece[4096];
    for (;;) {
        in.getline(piece, sizeof piece);
        auto taken = static_cast<size_t>(in.gcount());
        extracted = extracted || taken > 0;
        bool full = in.fail() && !in.eof() && taken == sizeof piece - 1;
        bool ended = !in.fail() && !in.eof();
        size_t kept = ended ? taken - 1 : taken; // the line feed is taken but not kept
        if (length < maxStringLength)
            line.append(piece, std::min<uint64_t>(kept, maxStringLength - length));
        length += kept;
        if (!full)
            break;
        in.clear(in.rdstate() & ~std::ios::failbit);
    }
    // As std::getline: failing means nothing at all was taken.
    if (extracted)
        in.clear(in.rdstate() & ~std::ios::failbit);
    if (length > maxStringLength)
        throwStringTooLong("INNL", length);
    vm.setResult(caosVar(std::move(line)));
}

/// INOK: 1 while there is an input stream that has not failed; the end of the stream alone
/// is no failure.
void v_INOK(caosVM& vm) {
    vm.setResult(caosVar(int32_t(vm.inputstream && !vm.inputstream->fail() ? 1 : 0)));
}
