// caosrun: compiles CAOS text from a file or standard input and runs it, for trying
// commands by hand. Usage: caosrun [--list] <dialect> [file]
#include "support/caos/caosRunner.h"

#include "fileformats/streams.h"

#include <cstring>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    bool list = argc > 1 && std::strcmp(argv[1], "--list") == 0;
    int first = list ? 2 : 1;
    if (argc - first < 1 || argc - first > 2) {
        std::cerr << "usage: caosrun [--list] <dialect> [file]\n";
        return 2;
    }
    std::string dialect = argv[first];
    std::string text;
    if (argc - first == 2) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(argv[first + 1], ec)) {
            std::cerr << "caosrun: cannot read " << argv[first + 1] << "\n";
            return 2;
        }
        text = readWholeFile(argv[first + 1]);
    } else {
        text = readWholeStream(std::cin);
    }
    std::string result = list ? listCaos(dialect, text) : runCaos(dialect, text);
    std::cout << result;
    if (!result.empty() && result.back() != '\n')
        std::cout << '\n';
    return result.starts_with("### EXCEPTION: ") ? 1 : 0;
}
