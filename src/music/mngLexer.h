// The MNG script lexer and the entry to its parser. Both keep their state in globals, so one
// script is read at a time.
#pragma once

#include <string>

class MNGFile;

/// The read position in the zero-terminated script text.
extern const char* mngCursor;
/// The line of the read position, from 1.
extern int mngLine;
/// The file whose script is being parsed; it takes every top-level declaration and gives the
/// waves their samples. Null outside a parse.
extern MNGFile* mngCurrentFile;
/// The message for a byte that started no token, empty when there was none.
extern std::string mngLexerError;

/// Starts reading `text`, which must end in a zero byte and outlive the reading.
void mngSetInput(const char* text);
/// The next token's code (0 at the end of the text); stores its value for the parser. A byte
/// that starts no token gives the parser's invalid-token code and records an error message.
int mngNextToken();
/// The parser's entry to the lexer.
int mngLex();
/// Parses the whole text, handing declarations to mngCurrentFile as they are completed. Returns
/// 0 once the text is accepted; on the first syntax error throws MNGFileException with the
/// message and line, and passes on the error of a wave that finds no sample.
int mngParse();
/// Throws MNGFileException with the message and mngLine.
[[noreturn]] void mngParseError(const std::string& message);
