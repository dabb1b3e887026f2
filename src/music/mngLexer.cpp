// The MNG script lexer: one call per token, over the zero-terminated script text.
#include "music/mngLexer.h"

#include "fileformats/creaturesException.h"
#include "music/mngGrammar.h"

#include <cstdlib>
#include <fmt/format.h>
#include <string_view>

const char* mngCursor = nullptr;
int mngLine = 1;

std::string mngLexerError;

namespace {

struct mngKeyword {
    std::string_view word;
    int token;
};

// Keywords are case-sensitive; every other word is a name.
constexpr mngKeyword mngKeywords[] = {
    {"Variable", MNG_Variable},
    {"Effect", MNG_Effect},
    {"Track", MNG_Track},
    {"Stage", MNG_Stage},
    {"Pan", MNG_Pan},
    {"Volume", MNG_Volume},
    {"Delay", MNG_Delay},
    {"TempoDelay", MNG_TempoDelay},
    {"Random", MNG_Random},
    {"FadeIn", MNG_FadeIn},
    {"FadeOut", MNG_FadeOut},
    {"BeatLength", MNG_BeatLength},
    {"AleotoricLayer", MNG_AleotoricLayer},
    {"LoopLayer", MNG_LoopLayer},
    {"Update", MNG_Update},
    {"Add", MNG_Add},
    {"Subtract", MNG_Subtract},
    {"Multiply", MNG_Multiply},
    {"Divide", MNG_Divide},
    {"SineWave", MNG_SineWave},
    {"CosineWave", MNG_CosineWave},
    {"Voice", MNG_Voice},
    {"Interval", MNG_Interval},
    {"Condition", MNG_Condition},
    {"BeatSynch", MNG_BeatSynch},
    {"UpdateRate", MNG_UpdateRate},
    {"Wave", MNG_Wave},
};
static_assert(std::size(mngKeywords) == 27);

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

void mngSetInput(const char* text) {
    mngCursor = text;
    mngLine = 1;
    mngLexerError.clear();
}

int mngNextToken() {
    for (;;) {
        const char c = *mngCursor;
        switch (c) {
        case ' ':
        case '\t':
        case '\r': mngCursor++; continue;
        case '\n':
            mngCursor++;
            mngLine++;
            continue;
        // the cursor stays on the zero, so the end can be read again but never passed
        case '\0': return MNG_END;
        case '(':
        case ')':
        case ',':
        case '=':
        case '{':
        case '}': mngCursor++; return c;
        default: break;
        }

        // a comment runs up to the end of its line, which is left for the next call
        if (c == '/' && mngCursor[1] == '/') {
            while (*mngCursor != '\n' && *mngCursor != '\r' && *mngCursor != '\0')
                mngCursor++;
            return MNG_comment;
        }

        // a number: "-" only before a digit, "." only between digits
        if (isDigit(c) || (c == '-' && isDigit(mngCursor[1]))) {
            const char* end = mngCursor + 1;
            while (isDigit(*end))
                end++;
            if (*end == '.' && isDigit(end[1])) {
                end += 2;
                while (isDigit(*end))
                    end++;
            }
            mnglval.number = static_cast<float>(std::strtod(std::string(mngCursor, end).c_str(), nullptr));
            mngCursor = end;
            return MNG_number;
        }

        if (isLetter(c)) {
            const char* end = mngCursor + 1;
            while (isLetter(*end) || isDigit(*end))
                end++;
            std::string_view word(mngCursor, static_cast<size_t>(end - mngCursor));
            mngCursor = end;
            for (const mngKeyword& keyword : mngKeywords)
                if (keyword.word == word)
                    return keyword.token;
            mnglval.name = new std::string(word);
            return MNG_name;
        }

        // Anything else starts no token: the parser reports it as a syntax error on this line.
        const auto byte = static_cast<unsigned char>(c);
        mngLexerError = byte > ' ' && byte < 127
                            ? fmt::format("syntax error, unexpected character '{}'", c)
                            : fmt::format("syntax error, unexpected character 0x{:02x}", byte);
        mngCursor++;
        return MNGUNDEF;
    }
}

int mngLex() {
    return mngNextToken();
}

void mngParseError(const std::string& message) {
    throw MNGFileException(message, mngLine);
}
