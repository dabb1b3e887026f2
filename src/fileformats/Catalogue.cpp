// The catalogue file lexer and parser, and the process-wide catalogue.
//
// Catalogue file syntax (bytes; a zero byte ends the input):
//   entry    := ("TAG" | "ARRAY") ["OVERRIDE"] string [integer, ARRAY only] string*
//   string   := '"' text '"'   (\n line feed, \t tab, \\ and \" themselves; \x for any other x is x)
//   integer  := digit+
//   comment  := ("#" | "*") up to the next line feed or carriage return
// Space, tab, carriage return and line feed separate tokens.
#include "fileformats/Catalogue.h"

#include "fileformats/creaturesException.h"
#include "fileformats/streams.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iomanip>
#include <iostream>

namespace fs = std::filesystem;

// Turns catalogue text into a map from tag names to string lists and looks up entries in it.
// readDirectory picks and orders the files for a language, addFile opens each one, and parseStream
// loads its text and runs the lexer and parser over it. The parser pulls one token at a time and
// hands every finished entry to setTag, so entries completed before a syntax error remain stored.
// Lookups build a tag name from three numbers and search the same map.
Catalogue catalogue;

namespace {

// The parser's "Expected TAG or ARRAY" output prints these as plain numbers, so the values show up
// in diagnostics.
enum catalogueToken { tokEnd = 0, tokTag = 1, tokArray = 2, tokOverride = 3, tokString = 4, tokInteger = 5 };

// Walks a zero-terminated buffer that it does not own, so the text must outlive the lexer. A
// string or integer token leaves its value in lastString or lastInteger, where the next token of
// the same kind overwrites it.
struct catalogueLexer {
    explicit catalogueLexer(const char* input) : p(input) {}

    const char* p;
    int line = 1;
    std::string lastString;
    long long lastInteger = 0;

    [[noreturn]] void catalogueParseError(const char* detail = nullptr) const {
        std::string message = fmt::format("Catalogue parse error at line {}", line);
        if (detail)
            message += fmt::format(": {}", detail);
        throw catalogueException(message);
    }

    // The character a backslash and `c` stand for.
    static char catalogueUnescape(char c) {
        switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case '\\': return '\\';
        case '"': return '"';
        default: std::cerr << "Unmatched substitution: \\" << c << std::endl; return c;
        }
    }

    // Matches only the letters of the word and asks for no separator after it, so TAG"x" is
    // accepted. At the end of the input the zero byte differs from the expected letter, which
    // stops the loop before p can pass the terminator.
    void keyword(const char* word) {
        for (const char* w = word; *w; ++w, ++p)
            if (*p != *w)
                catalogueParseError();
    }

    catalogueToken catalogueNextToken() {
        for (;;) {
            char c = *p;
            switch (c) {
            case 0: return tokEnd;
            case ' ':
            case '\t':
            case '\r': p++; continue;
            case '\n':
                line++;
                p++;
                continue;
            case '#':
            case '*':
                // Stops in front of the line break, so that the main loop consumes it and counts
                // the line.
                while (*p && *p != '\n' && *p != '\r')
                    p++;
                continue;
            case '"': return readString();
            case 'T': keyword("TAG"); return tokTag;
            case 'A': keyword("ARRAY"); return tokArray;
            case 'O': keyword("OVERRIDE"); return tokOverride;
            default:
                if (c >= '0' && c <= '9')
                    return readInteger();
                catalogueParseError();
            }
        }
    }

    // Entered with p on the opening quote, which the loop's first p++ steps over. On success p is
    // left just behind the closing quote.
    catalogueToken readString() {
        lastString.clear();
        for (p++;; p++) {
            char c = *p;
            if (c == 0)
                catalogueParseError("premature end of input");
            if (c == '"') {
                p++;
                return tokString;
            }
            if (c == '\\') {
                // The escaped character is taken here, after the quote test, so \" adds a quote
                // instead of ending the string: a\"b is read as a"b.
                c = *++p;
                if (c == 0)
                    catalogueParseError("premature end of input");
                c = catalogueUnescape(c);
            }
            // Tests the raw input byte, not c: the escape \n puts a line feed in c while *p is the
            // letter n, and must not count as a source line.
            if (*p == '\n')
                line++;
            lastString += c;
        }
    }

    catalogueToken readInteger() {
        lastInteger = 0;
        // Capping at every digit keeps the next multiplication by ten within range, however many
        // digits follow.
        for (; *p >= '0' && *p <= '9'; p++)
            lastInteger = std::min(lastInteger * 10 + (*p - '0'), 1LL << 40); // the count is never used
        return tokInteger;
    }
};

// Works with one token of lookahead: an entry ends at the first token that is not a string, and
// that token then starts the next round. For TAG "a" "x" "y" TAG "b", the second TAG ends the
// values of a, and b is stored with an empty list.
void catalogueParse(catalogueLexer& lexer, Catalogue& destination) {
    catalogueToken token = lexer.catalogueNextToken();
    while (token != tokEnd) {
        if (token != tokTag && token != tokArray) {
            std::cout << "Expected TAG or ARRAY, got " << token << std::endl;
            lexer.catalogueParseError("Expected TAG or ARRAY");
        }
        bool isArray = token == tokArray;
        bool override = false;
        token = lexer.catalogueNextToken();
        if (token == tokOverride) {
            override = true;
            token = lexer.catalogueNextToken();
        }
        if (token != tokString)
            lexer.catalogueParseError("Expected string");
        // Copied now because reading the first value overwrites lastString.
        std::string name = lexer.lastString;

        // A TAG entry passes -1, as it declares no count.
        int count = -1;
        token = lexer.catalogueNextToken();
        if (isArray) {
            if (token != tokInteger)
                lexer.catalogueParseError("Expected int");
            // Limited to the largest int before narrowing: 5000000000 becomes 2147483647.
            count = static_cast<int>(std::min(lexer.lastInteger, 0x7fffffffLL));
            token = lexer.catalogueNextToken();
        }
        std::vector<std::string> values;
        while (token == tokString) {
            values.push_back(lexer.lastString);
            token = lexer.catalogueNextToken();
        }
        destination.setTag(name, override, count, std::move(values));
    }
}

} // namespace

const std::vector<std::string>& Catalogue::getTag(const std::string& tag) const {
    auto it = data.find(tag);
    if (it == data.end())
        throw creaturesException(fmt::format("Catalogue tag \"{}\" doesn't exist", tag));
    return it->second;
}

void Catalogue::setTag(const std::string& name, bool, int, std::vector<std::string> values) {
    data[name] = std::move(values);
}

void Catalogue::parseStream(std::istream& in) {
    std::string text = readWholeStream(in); // its terminating zero ends the input
    catalogueLexer lexer{text.c_str()};
    catalogueParse(lexer, *this);
}

void Catalogue::addFile(const fs::path& path) {
    std::ifstream in(path);
    // Only syntax errors are handled here; other exceptions reach the caller, and readDirectory
    // reports those and moves on to its next entry.
    try {
        parseStream(in);
    } catch (catalogueException& e) {
        std::cerr << "Error reading catalogue file " << path.string() << ":" << std::endl
                  << '\t' << e.what() << std::endl;
    }
}

void Catalogue::readDirectory(const fs::path& directory, const std::string& language) {
    std::vector<fs::path> entries;
    // This loop lies outside the try block below, so a directory that cannot be listed throws to
    // the caller.
    for (const auto& entry : fs::directory_iterator(directory))
        entries.push_back(entry.path());
    // In byte order of the names, so that which of two files defining one tag wins never depends
    // on the file system.
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });

    for (const fs::path& path : entries) {
        try {
            if (fs::is_directory(path) || path.extension().string() != ".catalogue")
                continue;
            std::string stem = path.stem().string();
            // A dash third from the end marks a language suffix: "Agents-de" has nine characters,
            // the dash is at index 6 and "de" is compared with the language. The length test
            // requires at least one character before the dash.
            if (stem.size() > 3 && stem[stem.size() - 3] == '-') {
                if (stem.substr(stem.size() - 2) != language)
                    continue;
            } else if (fs::exists(directory / (stem + "-" + language + ".catalogue"))) {
                continue;
            }
            addFile(path);
        } catch (std::exception& e) {
            std::cerr << "directory_iterator died on '" << std::quoted(path.string()) << "' with " << e.what()
                      << std::endl;
        }
    }
}

std::string Catalogue::getAgentHelp(int family, int genus, int species) const {
    // The casts wrap the numbers to 8, 8 and 16 bits, so -1 gives 255 for family or genus and
    // 65535 for species. findWildcardTag wraps the same way.
    std::string tag = fmt::format("Agent Help {} {} {}", static_cast<uint8_t>(family),
                                  static_cast<uint8_t>(genus), static_cast<uint16_t>(species));
    auto it = data.find(tag);
    if (it == data.end() || it->second.empty())
        return {};
    return it->second.front();
}

// Returns the name of the matching tag, not its strings. For 2 13 5 it tries "2 13 5", "2 13 0",
// "2 0 0" and "0 0 0" after the tag.
std::string Catalogue::findWildcardTag(const std::string& tag, int family, int genus, int species) const {
    unsigned f = static_cast<uint8_t>(family), g = static_cast<uint8_t>(genus),
             s = static_cast<uint16_t>(species);
    // Zero the species, then the genus, then the family, each step only while that number is non-zero.
    for (;;) {
        std::string name = fmt::format("{} {} {} {}", tag, f, g, s);
        if (hasTag(name))
            return name;
        // Skipping numbers that are already zero avoids testing a name twice, and the loop ends
        // once all three are zero.
        if (s != 0)
            s = 0;
        else if (g != 0)
            g = 0;
        else if (f != 0)
            f = 0;
        else
            return {};
    }
}
