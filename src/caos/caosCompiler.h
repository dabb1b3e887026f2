// The CAOS compiler: source text of one dialect into linked scripts, and its parse errors.
#pragma once

#include "caos/caosLexer.h"
#include "caos/caosScript.h"
#include "caos/dialect.h"
#include "fileformats/creaturesException.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class caosCompiler;

/// A syntax error. The compiler completes it with the source name, the line and the
/// tokens around the failing one before it leaves `caosCompiler::parse`.
class parseFailure : public creaturesException {
public:
    explicit parseFailure(const std::string& message) : creaturesException(message) {}
    /// Keeps the pointer: only for literals.
    explicit parseFailure(const char* message) noexcept : creaturesException(message) {}
    /// A failure inside a block that is still open; `note` says where the block began.
    parseFailure(const char* message, std::string note)
        : creaturesException(message), note(std::move(note)) {}

    /// The tokens shown in the report, with "..." words where the window cuts the source.
    std::shared_ptr<std::vector<token>> context;
    /// The failing token's place in `context`.
    int pos = 0;
    std::string filename;
    int lineno = -1;
    /// Where a block that is still open began; printed after the excerpt.
    std::string note;

    /// "Parse error at line L in file F: message", then the excerpt with carets under the token.
    std::string describe() const override;
};

struct CAOSExpression;

/// A call of a command-table entry with its arguments in source order.
struct CAOSCmd {
    const cmdinfo* entry;
    std::vector<CAOSExpression> arguments;
};

/// One statement, argument or condition operand, read before any code is emitted.
struct CAOSExpression {
    std::variant<CAOSCmd, caosVar, bytestring> value;
    /// One past the index of the node's first token (the compiler's cursor after reading it).
    int trace = 0;

    /// Emits the code that leaves the value on the stack; `asVariable` also keeps copies of a
    /// call's arguments on the auxiliary stack so that `save` can store into it afterwards.
    void eval(caosCompiler& compiler, bool asVariable) const;
    /// Emits the store of the value on top of the stack into this variable.
    void save(caosCompiler& compiler) const;
    /// The time-slice cost of the calls in this expression.
    int cost() const;
};

/// Compiles one source text: an installation script, at most one removal script (after
/// RSCR) and one event script per SCRP block. Nothing is installed unless the whole text
/// compiles.
class caosCompiler {
public:
    /// Throws parseFailure "Unknown dialect <name>" for a name that is not a dialect.
    caosCompiler(const std::string& dialectName, const std::string& filename)
        : caosCompiler(requireDialect(dialectName), filename) {}
    /// Also for dialects that are not registered under a name, such as the tests' small tables.
    caosCompiler(const Dialect& dialect, const std::string& filename);

    /// Lexes, compiles and links the whole stream. Throws parseFailure for syntax errors and
    /// caosException "Label <name> redefined".
    void parse(std::istream& in);
    /// Adds the event scripts to the world's scriptorium, replacing scripts with the same key.
    void installScripts();
    /// Installs the installation script itself as an event script (for saved worlds).
    void installAsEventScript(int family, int genus, int species, int event);

    const Dialect* dialect;
    std::string filename;
    std::shared_ptr<script> installer;
    std::shared_ptr<script> removal; // null without RSCR
    std::vector<std::shared_ptr<script>> scripts;

    /// The most ops a linked script may have (and so the most constants, byte strings and
    /// jump targets): op arguments are signed 24-bit numbers. Tests lower it to reach it cheaply.
    int32_t tableLimit = caosOpArgMax;

private:
    friend struct CAOSExpression;

    static const Dialect& requireDialect(const std::string& name) {
        const Dialect* found = findDialect(name);
        if (!found)
            throw parseFailure("Unknown dialect " + name);
        return *found;
    }

    enum parseState {
        stInstaller = 0,
        stEventScript = 1,
        stRemoval = 2,
        stDoif = 3,
        stEnum = 4,
        stLoop = 5,
        stReps = 6,
    };
    /// How a nested statement loop ended.
    enum blockEnd { endedByWord, endedByEndm, endedByInput };
    /// The jump targets of the block a nested statement loop compiles.
    struct blockRecord {
        parseState state;
        int beganAt;   // token index of the word that opened the block
        int next = 0;  // DOIF: the next branch's test; 0 once ELSE was seen
        int end = 0;   // DOIF: after ENDI
        int start = 0; // LOOP: the "cmd loop" op
        int count = 0; // REPS: the counter test
        int body = 0;  // REPS: the first op of the body
    };
    /// A GSUB whose label had no SUBR yet when it was compiled.
    struct pendingGsub {
        script* in;
        std::string label;
        int tokenIndex;
    };

    /// A token read from the lexer and where its canonical text begins in `code`.
    struct windowSlot {
        token t;
        size_t codeAt = 0;
    };

    std::shared_ptr<script> current;

    // The tokens are read from the lexer only as far as the parser looks, and only the one
    // before the cursor and those after it are kept, so a long text needs no token list.
    // Every token's canonical text and location go into `code` and `tokenInfo` as it is
    // read. The few error reports that need an older token read the text again.
    std::string source; // the text being compiled, while parse runs
    bool c1c2 = false;
    std::optional<caosLexer> lexer;
    std::vector<windowSlot> window; // token i is in window[i & (size - 1)]; the size is a power of two
    int windowStart = 0;            // the first token still in the window
    int lexedEnd = 0;               // one past the last token read
    bool lexedAll = false;          // the eoi has been read
    std::shared_ptr<std::string> code;
    std::shared_ptr<std::vector<tokenLocation>> tokenInfo;
    int overlongToken = -1;       // the first token whose canonical text is too long for tokenInfo
    std::vector<int> elifsAsDoif; // ELIF tokens read again as DOIF, which the source text shows

    int cursor = 0;
    int errorPos = 0;
    int traceIndex = 0;
    int enumDepth = 0;
    int nesting = 0; // nested statement loops and expressions being read
    std::vector<pendingGsub> pendingGsubs;

    // Token access; all of them skip comments. A token pointer is good only until the next
    // token access: reading a token the lexer has not given yet may reuse or move its slot.
    token* getToken(int expectedType = 0);
    token* peekToken();
    void putBackToken();
    token* tokenAt(int index);
    void readToken();
    void growWindow();
    void readAsDoif(token& elif);
    /// Any token of the text, also one the window no longer holds (for error reports).
    token copyOfToken(int index) const;
    /// The tokens with indices from `from` up to `to`, fewer where the text ends first.
    std::vector<token> readTokensAgain(int from, int to) const;
    void endReading();
    int logicalType(const token& t) const;
    caosVar tokenValue(const token& t) const;

    // Statements and control flow.
    blockEnd parseLoop(parseState state, blockRecord* block);
    void parseScrp();
    void switchScript(std::shared_ptr<script> next);
    void parseDoif(int beganAt);
    void parseElif(blockRecord& block);
    void parseElse(blockRecord& block);
    void parseLoopBlock(int beganAt);
    void parseUntl(blockRecord& block);
    void parseReps(int beganAt);
    void parseRepe(blockRecord& block);
    void parseEnum(int beganAt);
    void parseSubr();
    void parseGsub();
    void parseSsfc(int at);
    void parseAssert(bool assertTrue);
    void parseStatement();
    void checkLabels();

    // Expressions and conditions.
    CAOSExpression readExpr(int kind);
    CAOSExpression readCall(const token& word, int kind);
    const cmdinfo* readCommand(const token& word, const std::string& prefix, bool required);
    int readComparison();
    void parseCondition();

    // Code.
    void emitExpr(const CAOSExpression& e);
    void emitCmd(const char* key);
    void emitConst(const caosVar& value);
    void emitOp(caosOpcode opcode, int argument);

    std::string openBlockNote(const blockRecord& block) const;
    void completeFailure(parseFailure& e) const;
    void attachSourceText();
};
