// scorespill: unpacks an MNG music file into a directory named after it.
//
//   scorespill FILE
//
// Writes STEM/STEM.txt, the descrambled script, and STEM/NAME.wav for every wave name the script
// uses, under the current directory (STEM being the file name without its extension). An
// existing directory of that name is used as it is. The paths written are listed on standard
// output. A file that cannot be read or parsed ends the run with its message on the error stream
// and exit code 1 before anything is created; so does an output file that cannot be written,
// after the others have been written.
#include "fileformats/quoted.h"
#include "music/MNGFile.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

void putU16(std::ostream& out, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void putU32(std::ostream& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
                           static_cast<char>((value >> 16) & 0xff), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

/// The 44-byte header of a WAV file of `dataLength` bytes of 16-bit mono PCM at 22050 Hz.
void putWavHeader(std::ostream& out, uint32_t dataLength) {
    out.write("RIFF", 4);
    putU32(out, dataLength + 36);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    putU32(out, 16);    // format chunk size
    putU16(out, 1);     // PCM
    putU16(out, 1);     // channels
    putU32(out, 22050); // frames per second
    putU32(out, 44100); // bytes per second
    putU16(out, 2);     // bytes per frame
    putU16(out, 16);    // bits per sample
    out.write("data", 4);
    putU32(out, dataLength);
}

/// Lists and writes one output file; `write` fills it. False after reporting a file that
/// cannot be opened or written.
template <typename Writer>
bool writeOutput(const fs::path& path, Writer&& write) {
    fmt::print("{}\n", path.string());
    std::fflush(stdout);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "Couldn't open output file " << quoted(path.string()) << std::endl;
        return false;
    }
    write(out);
    out.close();
    if (!out) {
        std::cerr << "Couldn't write output file " << quoted(path.string()) << std::endl;
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "syntax: scorespill filename" << std::endl;
        return 1;
    }
    const std::string input = argv[1];
    std::error_code ec;
    if (!fs::exists(fs::status(input, ec))) {
        std::cerr << "File " << quoted(input) << " doesn't exist" << std::endl;
        return 1;
    }

    // A file that cannot be read or parsed throws here, before the output directory is made, so
    // a failed run leaves the current directory as it was.
    MNGFile file(input);

    const std::string stem = fs::path(input).stem().string();
    std::error_code dirError;
    if (!fs::create_directory(stem, dirError) && !fs::is_directory(stem)) {
        if (dirError && !fs::exists(stem))
            throw fs::filesystem_error("cannot create directory", stem, dirError);
        std::cerr << "Couldn't create output directory " << quoted(stem) << std::endl;
        return 1;
    }

    bool written = writeOutput(fs::path(stem) / (stem + ".txt"), [&](std::ostream& out) {
        out.write(file.script.get(), static_cast<std::streamsize>(std::strlen(file.script.get())));
    });
    for (const auto& [name, index] : file.sampleIndices) {
        const MNGSample& sample = file.samples[static_cast<size_t>(index)];
        written &= writeOutput(fs::path(stem) / (name + ".wav"), [&](std::ostream& out) {
            putWavHeader(out, static_cast<uint32_t>(sample.length));
            out.write(reinterpret_cast<const char*>(sample.data), sample.length);
        });
    }
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A damaged file or a file-system failure ends the run with its message, never an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cout << std::flush;
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
