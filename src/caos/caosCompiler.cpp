// The CAOS compiler: token cursor, statement loop and control flow, expressions and
// conditions, code emission, parse-error reports and installation.
//
// Grammar (words are compared lower-cased; comments are skipped everywhere):
//   text       := { statement | SCRP int int int int | RSCR | ISCR | ENDM } eoi
//   statement  := doif | loop | reps | enum | SUBR label | GSUB label | ssfc | assert | command
//   doif       := DOIF condition statements { ELIF condition statements } [ ELSE statements ] ENDI
//   loop       := LOOP statements ( UNTL condition | EVER )
//   reps       := REPS decimal statements REPE
//   enum       := ( ENUM | ESEE | ETCH | EPAS | ECON ) arguments statements NEXT
//   condition  := operand comparison operand { ( AND | OR ) operand comparison operand }
//   command    := word [ word ... ] arguments          (the dialect's table says which words and arguments)
#include "caos/caosCompiler.h"

#include "caos/caosException.h"
#include "caos/dialect.h"
#include "engine/Engine.h"
#include "fileformats/streams.h"
#include "world/World.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <istream>

namespace {

constexpr uint32_t packWord(const char* word) {
    return static_cast<uint32_t>(static_cast<unsigned char>(word[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(word[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(word[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(word[3])) << 24;
}

constexpr uint32_t fourcc(const char (&word)[5]) {
    return packWord(word);
}

// Every word the statement loop treats itself has four letters, so one switch on the
// packed word finds it; other words give 0.
uint32_t statementWord(const std::string& word) {
    return word.size() == 4 ? packWord(word.data()) : 0;
}

// C1 and C2 know VAR0-VAR9 and OBV0-OBV9, tolerate a stray ENDI and never yield inside
// an enumeration.
bool oldEngine() {
    return engine.version == 1 || engine.version == 2;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int argumentCount(const cmdinfo* entry) {
    int n = 0;
    if (entry->argTypes) {
        while (entry->argTypes[n] != CI_END)
            n++;
    }
    return n;
}

// The kind of argument i of a call; the hidden number of a numbered variable has none.
int argumentKind(const cmdinfo* entry, size_t i) {
    return static_cast<int>(i) < argumentCount(entry) ? entry->argTypes[i] : CI_END;
}

// The table key of a numbered variable (VA00-VA99, OV00-OV99, MV00-MV99, and in C1 and C2
// also VAR0-VAR9 and OBV0-OBV9, the same variables as VA00-VA09 and OV00-OV09), or null.
const char* numberedVariable(const std::string& w) {
    if (w.size() != 4 || !isDigit(w[3]))
        return nullptr;
    if (isDigit(w[2])) {
        if (w.starts_with("va"))
            return "expr vaxx";
        if (w.starts_with("ov"))
            return "expr ovxx";
        if (w.starts_with("mv"))
            return "expr mvxx";
    } else if (oldEngine()) {
        if (w.starts_with("var"))
            return "expr varx";
        if (w.starts_with("obv"))
            return "expr obvx";
    }
    return nullptr;
}

// Whether the table has a name of more words that starts with `key`. Such names sort
// directly after `key` itself (a blank sorts before every other byte of a key), so
// looking at the next entry is enough.
bool hasLongerName(const Dialect& dialect, const cmdinfo* entry, const std::string& key) {
    int next = dialect.cmdIndex(entry) + 1;
    if (next >= dialect.count())
        return false;
    const char* candidate = dialect.entry(next).key;
    return std::strncmp(candidate, key.data(), key.size()) == 0 && candidate[key.size()] == ' ';
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Blocks and arguments are compiled by recursion; this bounds how deep a malformed text
// can drive it. Real scripts nest a handful of levels.
constexpr int maxNesting = 1000;

class nestingGuard {
public:
    explicit nestingGuard(int& depth) : depth(depth) {
        if (++depth > maxNesting) {
            --depth;
            throw parseFailure(fmt::format("Blocks or arguments nested more than {} deep", maxNesting));
        }
    }
    ~nestingGuard() { --depth; }
    nestingGuard(const nestingGuard&) = delete;
    nestingGuard& operator=(const nestingGuard&) = delete;

private:
    int& depth;
};

token ellipsis() {
    token t;
    t.type = TOK_WORD;
    t.text = "...";
    t.line = -1;
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Parse failures

std::string parseFailure::describe() const {
    std::string out = "Parse error at line ";
    out += lineno == -1 ? std::string("(UNKNOWN)") : std::to_string(lineno);
    out += " in file ";
    out += filename.empty() ? std::string("(UNKNOWN)") : filename;
    out += ": ";
    out += what();
    if (!context) {
        out += '\n';
    } else {
        out += " near:\n";
        for (const token& t : *context) {
            t.appendFormat(out);
            out += ' ';
        }
        out += '\n';
        if (pos >= 0 && static_cast<size_t>(pos) < context->size()) {
            for (int i = 0; i < pos; i++)
                out.append((*context)[static_cast<size_t>(i)].format().size() + 1, ' ');
            out.append((*context)[static_cast<size_t>(pos)].format().size(), '^');
            out += '\n';
        }
    }
    if (!note.empty())
        out += note + "\n";
    return out;
}

// ---------------------------------------------------------------------------------------
// Construction, parse and installation

caosCompiler::caosCompiler(const Dialect& d, const std::string& file) : dialect(&d), filename(file) {
    installer = std::make_shared<script>(dialect, filename);
    current = installer;
}

void caosCompiler::parse(std::istream& in) {
    source = readWholeStream(in);
    c1c2 = dialect->getName() == "c1" || dialect->getName() == "c2";
    lexer.emplace(source, c1c2);
    window.assign(16, windowSlot{});
    windowStart = 0;
    lexedEnd = 0;
    lexedAll = false;
    // A canonical text is seldom longer than its source (runs of blanks become one), and
    // most tokens take five bytes or more.
    code = std::make_shared<std::string>();
    code->reserve(source.size() + 16);
    tokenInfo = std::make_shared<std::vector<tokenLocation>>();
    tokenInfo->reserve(source.size() / 5 + 2);
    overlongToken = -1;
    elifsAsDoif.clear();
    errorPos = 0;
    traceIndex = 0;
    cursor = 0;
    try {
        parseLoop(stInstaller, nullptr);
        checkLabels();
        attachSourceText();
    } catch (parseFailure& e) {
        completeFailure(e);
        endReading();
        throw;
    } catch (...) {
        endReading();
        throw;
    }
    endReading();
}

// Frees the text and the window; the scripts keep `code` and `tokenInfo`.
void caosCompiler::endReading() {
    lexer.reset();
    source = std::string();
    window = std::vector<windowSlot>();
    code.reset();
    tokenInfo.reset();
}

// Every script of the text shares one copy of the rebuilt source and its token table. A
// successful parse has read every token, so both are complete.
void caosCompiler::attachSourceText() {
    if (overlongToken >= 0) {
        errorPos = overlongToken;
        throw parseFailure("Overlong token");
    }
    auto attach = [&](script& s) {
        s.code = code;
        s.tokenInfo = tokenInfo;
        s.link();
    };
    attach(*installer);
    if (removal)
        attach(*removal);
    for (auto& s : scripts)
        attach(*s);
}

// Gives the failure the source name, the failing token's line and up to ten tokens of
// context around it (five before and five after where the text allows).
void caosCompiler::completeFailure(parseFailure& e) const {
    e.filename = filename;
    int f = errorPos;
    if (f < 0)
        return;
    // The excerpt reaches at most 15 tokens back and 9 forward, and the end of the text only
    // moves it when the text has no more than f + 11 tokens; so the tokens from f - 15 to
    // f + 11 are all it needs, and n below is either the exact count or a count just as good.
    int first = std::max(0, f - 15);
    std::vector<token> near = readTokensAgain(first, f + 12);
    int n = first + static_cast<int>(near.size());
    if (f >= n)
        return;
    auto at = [&](int i) -> const token& { return near[static_cast<size_t>(i - first)]; };
    e.lineno = at(f).line;
    int before = std::min(f, 5);
    int after = f < 5 ? 10 - f : 5;
    if (f + after + 1 >= n) {
        int k = f + after + 1 - n;
        after -= k;
        before = std::min(before + k, f);
    }
    auto context = std::make_shared<std::vector<token>>();
    bool leading = before < f;
    if (leading)
        context->push_back(ellipsis());
    for (int i = f - before; i < f + after; i++)
        context->push_back(at(i));
    if (f + after + 1 < n)
        context->push_back(ellipsis());
    e.context = std::move(context);
    e.pos = before + (leading ? 1 : 0);
}

void caosCompiler::installScripts() {
    for (const auto& s : scripts)
        world.scriptorium->addScript(static_cast<unsigned char>(s->family),
                                     static_cast<unsigned char>(s->genus), static_cast<uint16_t>(s->species),
                                     static_cast<uint16_t>(s->event), s);
}

void caosCompiler::installAsEventScript(int family, int genus, int species, int event) {
    installer->family = static_cast<unsigned char>(family);
    installer->genus = static_cast<unsigned char>(genus);
    installer->species = static_cast<uint16_t>(species);
    installer->event = static_cast<uint16_t>(event);
    world.scriptorium->addScript(static_cast<unsigned char>(family), static_cast<unsigned char>(genus),
                                 static_cast<uint16_t>(species), static_cast<uint16_t>(event), installer);
}

// ---------------------------------------------------------------------------------------
// Token access

token* caosCompiler::getToken(int expectedType) {
    token* t;
    while ((t = tokenAt(cursor)) && t->type == TOK_COMMENT)
        cursor++;
    if (!t)
        return nullptr;
    errorPos = cursor;
    if (expectedType != 0 && logicalType(*t) != expectedType)
        throw parseFailure(std::string("Unexpected ") + t->typeName());
    cursor++;
    return t;
}

token* caosCompiler::peekToken() {
    int i = cursor;
    token* t;
    while ((t = tokenAt(i)) && t->type == TOK_COMMENT)
        i++;
    return t;
}

void caosCompiler::putBackToken() {
    cursor--;
    errorPos = cursor - 1;
}

// Token `index`, reading from the lexer up to it; null past the eoi. `index` is never
// before the window: the parser only looks back at the token before the cursor.
token* caosCompiler::tokenAt(int index) {
    while (index >= lexedEnd) {
        if (lexedAll)
            return nullptr;
        readToken();
    }
    return &window[static_cast<size_t>(index) & (window.size() - 1)].t;
}

void caosCompiler::readToken() {
    windowStart = std::max(windowStart, cursor - 1);
    if (static_cast<size_t>(lexedEnd - windowStart) == window.size())
        growWindow(); // a long look-ahead over comments
    windowSlot& slot = window[static_cast<size_t>(lexedEnd) & (window.size() - 1)];
    lexer->next(slot.t);
    slot.codeAt = code->size();
    slot.t.appendFormat(*code);
    size_t length = code->size() - slot.codeAt;
    if (length > 65535 && overlongToken < 0)
        overlongToken = slot.t.index;
    *code += ' ';
    // Lines past 65535 keep their low 16 bits.
    tokenInfo->push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(slot.t.line)});
    lexedAll = slot.t.type == TOK_EOI;
    lexedEnd++;
}

void caosCompiler::growWindow() {
    std::vector<windowSlot> larger(window.size() * 2);
    for (int i = windowStart; i < lexedEnd; i++) {
        larger[static_cast<size_t>(i) & (larger.size() - 1)] =
            std::move(window[static_cast<size_t>(i) & (window.size() - 1)]);
    }
    window = std::move(larger);
}

// An ELIF outside a DOIF block opens one: the token is read again as DOIF, and the source
// text shows it so.
void caosCompiler::readAsDoif(token& elif) {
    elif.text = "doif";
    code->replace(window[static_cast<size_t>(elif.index) & (window.size() - 1)].codeAt, 4, "doif");
    elifsAsDoif.push_back(elif.index);
}

token caosCompiler::copyOfToken(int index) const {
    if (index >= windowStart && index < lexedEnd)
        return window[static_cast<size_t>(index) & (window.size() - 1)].t;
    std::vector<token> found = readTokensAgain(index, index + 1);
    return found.empty() ? token() : found.front();
}

std::vector<token> caosCompiler::readTokensAgain(int from, int to) const {
    std::vector<token> found;
    caosLexer again(source, c1c2);
    token t;
    while (again.next(t) && t.index < to) {
        if (t.index < from)
            continue;
        if (std::find(elifsAsDoif.begin(), elifsAsDoif.end(), t.index) != elifsAsDoif.end())
            t.text = "doif";
        found.push_back(t);
    }
    return found;
}

// 1 word, 2 byte string, 3 constant, 0 the end.
int caosCompiler::logicalType(const token& t) const {
    switch (t.type) {
    case TOK_WORD: return 1;
    case TOK_BYTESTR: return 2;
    case TOK_STRING:
    case TOK_CHAR:
    case TOK_BINARY:
    case TOK_INT:
    case TOK_FLOAT: return 3;
    case TOK_EOI: return 0;
    case TOK_ERROR: throw parseFailure("no logical type for a lexer error token");
    case TOK_COMMENT: break;
    }
    throw parseFailure("no logical type for a comment token");
}

caosVar caosCompiler::tokenValue(const token& t) const {
    switch (t.type) {
    case TOK_STRING: return caosVar(t.text);
    case TOK_CHAR:
    case TOK_BINARY:
    case TOK_INT: return caosVar(t.intValue);
    case TOK_FLOAT: return caosVar(t.floatValue);
    default: throw parseFailure(std::string("Unexpected ") + t.typeName());
    }
}

// ---------------------------------------------------------------------------------------
// Statements and control flow

std::string caosCompiler::openBlockNote(const blockRecord& block) const {
    const char* closer = "";
    switch (block.state) {
    case stDoif: closer = "ENDI"; break;
    case stEnum: closer = "NEXT"; break;
    case stLoop: closer = "UNTL or EVER"; break;
    case stReps: closer = "REPE"; break;
    default: break;
    }
    token opener = copyOfToken(block.beganAt);
    return fmt::format("The {} at line {} has no {}.", upperCase(opener.text), opener.line, closer);
}

// statements := { statement }
// In the top-level states the loop also switches scripts (SCRP, RSCR, ISCR, ENDM); in a
// block it returns at the word that closes the block.
caosCompiler::blockEnd caosCompiler::parseLoop(parseState state, blockRecord* block) {
    nestingGuard guard(nesting);
    for (;;) {
        token* t = getToken();
        if (!t)
            return endedByInput;
        traceIndex = errorPos;
        int type = logicalType(*t);
        if (type == 0) {
            if (state <= stRemoval)
                return endedByInput;
            throw parseFailure("Unexpected end of input", openBlockNote(*block));
        }
        if (type != 1)
            throw parseFailure("Unexpected non-word token");

        switch (statementWord(t->text)) {
        case fourcc("scrp"):
            if (state > stRemoval)
                throw parseFailure("Unexpected SCRP");
            parseScrp();
            state = stEventScript;
            break;
        case fourcc("rscr"):
            if (state > stRemoval)
                throw parseFailure("Unexpected RSCR");
            if (!removal)
                removal = std::make_shared<script>(dialect, filename);
            switchScript(removal);
            state = stRemoval;
            break;
        case fourcc("iscr"):
            if (state > stRemoval)
                throw parseFailure("Unexpected ISCR");
            switchScript(installer);
            state = stInstaller;
            break;
        case fourcc("endm"):
            emitOp(CAOS_OP_STOP, 0);
            if (state <= stRemoval) {
                switchScript(installer);
                state = stInstaller;
                break;
            }
            if (state == stDoif || state == stEnum)
                throw parseFailure("Unexpected ENDM");
            // ENDM ends a LOOP or REPS block and then, read again, the script.
            putBackToken();
            return endedByEndm;
        case fourcc("doif"): parseDoif(t->index); break;
        case fourcc("elif"):
            if (state == stDoif) {
                parseElif(*block);
                break;
            }
            readAsDoif(*t);
            putBackToken();
            break;
        case fourcc("else"):
            if (state != stDoif)
                throw parseFailure("Unexpected ELSE");
            parseElse(*block);
            break;
        case fourcc("endi"):
            if (state == stDoif)
                return endedByWord;
            if (oldEngine())
                break;
            throw parseFailure("Unexpected ENDI");
        case fourcc("enum"):
        case fourcc("esee"):
        case fourcc("etch"):
        case fourcc("epas"):
        case fourcc("econ"): parseEnum(t->index); break;
        case fourcc("next"):
            if (state != stEnum)
                throw parseFailure("Unexpected NEXT");
            return endedByWord;
        case fourcc("loop"): parseLoopBlock(t->index); break;
        case fourcc("untl"):
            if (state != stLoop)
                throw parseFailure("Unexpected UNTL");
            parseUntl(*block);
            return endedByWord;
        case fourcc("ever"):
            if (state != stLoop)
                throw parseFailure("Unexpected EVER");
            emitOp(CAOS_OP_JMP, block->start);
            return endedByWord;
        case fourcc("reps"): parseReps(t->index); break;
        case fourcc("repe"):
            if (state != stReps)
                throw parseFailure("Unexpected repe");
            parseRepe(*block);
            return endedByWord;
        case fourcc("subr"): parseSubr(); break;
        case fourcc("gsub"): parseGsub(); break;
        case fourcc("ssfc"): parseSsfc(t->index); break;
        case fourcc("dbg:"): {
            const token* next = peekToken();
            if (next && next->type == TOK_WORD && (next->text == "asrt" || next->text == "asrf")) {
                bool assertTrue = next->text == "asrt";
                getToken();
                parseAssert(assertTrue);
                break;
            }
            putBackToken();
            parseStatement();
            break;
        }
        default:
            putBackToken();
            parseStatement();
            break;
        }
    }
}

// scrp := SCRP family genus species event   (four integer constants)
void caosCompiler::parseScrp() {
    int classifier[4];
    for (int& value : classifier) {
        caosVar v = tokenValue(*getToken(3));
        if (!v.hasInt())
            throw parseFailure("Expected integer constant");
        value = v.getInt();
    }
    switchScript(std::make_shared<script>(dialect, filename, classifier[0], classifier[1], classifier[2],
                                          classifier[3]));
    scripts.push_back(current);
}

// An event script is complete once the compiler leaves it, so its ops move into a vector
// of their exact size, with room for the STOP that linking appends: a text of many
// scripts then does not keep every script's growth slack, and the next script reuses it.
void caosCompiler::switchScript(std::shared_ptr<script> next) {
    if (current != installer && current != removal) {
        std::vector<caosOp> exact;
        exact.reserve(current->ops.size() + 1);
        exact.assign(current->ops.begin(), current->ops.end());
        current->ops.swap(exact);
    }
    current = std::move(next);
}

// doif := DOIF condition statements { ELIF condition statements } [ ELSE statements ] ENDI
// A true condition jumps over the JMP to the next test into its branch; every branch ends
// with a jump to ENDI, whose command runs on every way out of the block.
void caosCompiler::parseDoif(int beganAt) {
    blockRecord block{stDoif, beganAt};
    block.end = current->newRelocation();
    block.next = current->newRelocation();
    int body = current->newRelocation();
    parseCondition();
    emitCmd("cmd doif");
    emitOp(CAOS_OP_CJMP, body);
    emitOp(CAOS_OP_JMP, block.next);
    current->fixRelocation(body);
    parseLoop(stDoif, &block);
    if (block.next != 0)
        current->fixRelocation(block.next);
    current->fixRelocation(block.end);
    emitCmd("cmd endi");
}

// elif := ELIF condition statements
void caosCompiler::parseElif(blockRecord& block) {
    int body = current->newRelocation();
    emitOp(CAOS_OP_JMP, block.end);
    if (block.next != 0) // after an ELSE nothing jumps to this test
        current->fixRelocation(block.next);
    block.next = current->newRelocation();
    parseCondition();
    emitCmd("cmd elif");
    emitOp(CAOS_OP_CJMP, body);
    emitOp(CAOS_OP_JMP, block.next);
    current->fixRelocation(body);
}

// else := ELSE statements
void caosCompiler::parseElse(blockRecord& block) {
    if (block.next == 0)
        throw parseFailure("Duplicate ELSE");
    emitOp(CAOS_OP_JMP, block.end);
    current->fixRelocation(block.next);
    block.next = 0;
    emitCmd("cmd else");
}

// loop := LOOP statements ( UNTL condition | EVER )
// The jump back goes to the "cmd loop" op, so it runs (and yields) on every pass.
void caosCompiler::parseLoopBlock(int beganAt) {
    blockRecord block{stLoop, beganAt};
    block.start = current->opCount();
    emitCmd("cmd loop");
    parseLoop(stLoop, &block);
}

// untl := UNTL condition   (a true condition leaves the loop)
void caosCompiler::parseUntl(blockRecord& block) {
    int out = current->newRelocation();
    parseCondition();
    emitCmd("cmd untl");
    emitOp(CAOS_OP_CJMP, out);
    emitOp(CAOS_OP_JMP, block.start);
    current->fixRelocation(out);
}

// reps := REPS decimal statements REPE
// The REPS command leaves count + 1; the first JMP goes straight to the DECJNZ at REPE, so
// the body runs count times.
void caosCompiler::parseReps(int beganAt) {
    blockRecord block{stReps, beganAt};
    block.count = current->newRelocation();
    putBackToken();
    parseStatement();
    emitOp(CAOS_OP_JMP, block.count);
    block.body = current->opCount();
    if (parseLoop(stReps, &block) == endedByEndm) {
        // Without REPE the counter test is never emitted and the JMP above would go nowhere.
        errorPos = cursor;
        throw parseFailure(fmt::format("Expected REPE before ENDM: the REPS at line {} is still open",
                                       copyOfToken(beganAt).line));
    }
}

// repe := REPE
void caosCompiler::parseRepe(blockRecord& block) {
    current->fixRelocation(block.count);
    emitOp(CAOS_OP_DECJNZ, block.body);
    emitCmd("cmd repe");
}

// enum := ( ENUM | ESEE | ETCH | EPAS | ECON ) arguments statements NEXT
// The command pushes a null and then the agents; "cmd next" and ENUMPOP run before every
// pass, and the null ends the loop.
void caosCompiler::parseEnum(int beganAt) {
    blockRecord block{stEnum, beganAt};
    int next = current->newRelocation();
    putBackToken();
    enumDepth++;
    parseStatement();
    emitOp(CAOS_OP_JMP, next);
    int body = current->opCount();
    parseLoop(stEnum, &block);
    enumDepth--;
    current->fixRelocation(next);
    emitCmd("cmd next");
    emitOp(CAOS_OP_ENUMPOP, body);
}

// subr := SUBR label
// The STOP first means that running into a subroutine from above ends the script.
void caosCompiler::parseSubr() {
    const token* label = getToken(1);
    emitOp(CAOS_OP_STOP, 0);
    int value = current->getLabel(label->text);
    if (value > 0)
        throw caosException("Label " + label->text + " redefined");
    current->fixRelocation(value);
    current->gsubLabels[label->text] = current->opCount();
}

// gsub := GSUB label
void caosCompiler::parseGsub() {
    const token* label = getToken(1);
    bool seen = current->gsubLabels.count(label->text) != 0;
    int target = current->getLabel(label->text);
    if (!seen)
        pendingGsubs.push_back({current.get(), label->text, label->index});
    emitOp(CAOS_OP_GSUB, target);
}

// A GSUB whose label no SUBR of the same script defines would jump to the script's start.
void caosCompiler::checkLabels() {
    for (const pendingGsub& use : pendingGsubs) {
        if (use.in->gsubLabels.at(use.label) < 0) {
            errorPos = use.tokenIndex;
            throw parseFailure("No SUBR defines the label " + use.label + " in this script");
        }
    }
}

// ssfc := SSFC decimal count { x y }   (count, x and y integer literals)
// The points are pushed last first, each y before x, then the count and the room.
void caosCompiler::parseSsfc(int at) {
    CAOSExpression room = readExpr(CI_NUMERIC);
    auto literal = [this] {
        const token* t = getToken();
        if (!t || (t->type != TOK_INT && t->type != TOK_CHAR && t->type != TOK_BINARY))
            throw parseFailure("Literal integer expected");
        return t->intValue;
    };
    int count = literal();
    if (count < 0)
        throw parseFailure("SSFC point count must not be negative");
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < count; i++) {
        int x = literal();
        int y = literal();
        points.emplace_back(x, y);
    }
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        emitConst(caosVar(it->second));
        emitConst(caosVar(it->first));
    }
    emitConst(caosVar(count));
    emitExpr(room);
    errorPos = at; // only c2 has the command
    emitCmd("cmd ssfc");
}

// assert := DBG: ( ASRT | ASRF ) condition
// Nothing stays on the stack: the condition's result is taken by the jump.
void caosCompiler::parseAssert(bool assertTrue) {
    parseCondition();
    if (assertTrue) {
        int pass = current->newRelocation();
        emitOp(CAOS_OP_CJMP, pass);
        emitCmd("cmd dbg: asrt");
        current->fixRelocation(pass);
    } else {
        int fail = current->newRelocation();
        int pass = current->newRelocation();
        emitOp(CAOS_OP_CJMP, fail);
        emitOp(CAOS_OP_JMP, pass);
        current->fixRelocation(fail);
        emitCmd("cmd dbg: asrf");
        current->fixRelocation(pass);
    }
}

// command := word [ word ... ] arguments
void caosCompiler::parseStatement() {
    emitExpr(readExpr(CI_COMMAND));
}

// ---------------------------------------------------------------------------------------
// Expressions and conditions

// operand := word [ word ... ] arguments | bytestr | constant
// `kind` is the argument kind wanted: CI_COMMAND for a whole statement, CI_CONDITION for
// a condition operand, otherwise a kind from the command table.
CAOSExpression caosCompiler::readExpr(int kind) {
    nestingGuard guard(nesting);
    const token* t = getToken();
    if (!t)
        throw parseFailure("Unexpected end of input");
    errorPos = traceIndex = cursor;
    if (kind == CI_BAREWORD) {
        if (t->type == TOK_WORD || t->type == TOK_STRING)
            return CAOSExpression{caosVar(t->text), cursor};
        throw parseFailure(std::string("Unexpected ") + t->typeName());
    }
    switch (logicalType(*t)) {
    case 1: return readCall(*t, kind);
    case 2: return CAOSExpression{t->bytes(), cursor};
    case 3: return CAOSExpression{tokenValue(*t), cursor};
    default: throw parseFailure(std::string("Unexpected ") + t->typeName());
    }
}

// call := word [ word ... ] arguments
// Reading the arguments moves the window on, so only the word's index is used after that.
CAOSExpression caosCompiler::readCall(const token& word, int kind) {
    const std::string& w = word.text;
    const int at = word.index;
    CAOSCmd call{nullptr, {}};
    auto require = [&](const char* key) {
        errorPos = at;
        const cmdinfo* entry = dialect->find(key);
        if (!entry)
            throw parseFailure(std::string("Command not found: ") + key);
        return entry;
    };

    if (kind != CI_COMMAND && w == "face") {
        // FACE is an int where a decimal is wanted and a string everywhere else.
        call.entry = require(kind == CI_NUMERIC ? "expr face int" : "expr face string");
    } else if (const char* key = numberedVariable(w)) {
        // One entry per family of numbered variables, with the number as a hidden argument.
        call.entry = require(key);
        int number = isDigit(w[2]) ? (w[2] - '0') * 10 + (w[3] - '0') : w[3] - '0';
        if (w[0] == 'v')
            number = current->mapVA(number);
        call.arguments.push_back(CAOSExpression{caosVar(number), at});
        return CAOSExpression{std::move(call), at + 1};
    } else {
        call.entry = readCommand(word, kind == CI_COMMAND ? "cmd " : "expr ", true);
    }
    int n = argumentCount(call.entry);
    call.arguments.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        call.arguments.push_back(readExpr(call.entry->argTypes[i]));
    return CAOSExpression{std::move(call), at + 1};
}

// name := word { word }   (the longest name the table knows, found one word at a time)
const cmdinfo* caosCompiler::readCommand(const token& word, const std::string& prefix, bool required) {
    if (word.type != TOK_WORD && !required)
        return nullptr;
    std::string key = prefix + word.text;
    errorPos = word.index;
    const cmdinfo* entry = dialect->find(key);
    if (!entry) {
        if (required)
            throw parseFailure("Command not found: " + key);
        return nullptr;
    }
    for (;;) {
        // A namespace keyword (NEW:, DBG:...) is only the first word of a name.
        bool keyword = entry->argTypes && entry->argTypes[0] == CI_SUBCOMMAND;
        if (!keyword && !hasLongerName(*dialect, entry, key))
            return entry;
        const token* next = getToken();
        if (!next)
            return entry;
        if (next->type != TOK_WORD) {
            putBackToken();
            if (keyword) {
                errorPos = next->index;
                throw parseFailure(fmt::format("Unexpected {} after {}", next->typeName(), entry->fullName));
            }
            return entry;
        }
        std::string longer = key + " " + next->text;
        const cmdinfo* extended = dialect->find(longer);
        if (!extended) {
            if (keyword) {
                errorPos = next->index;
                throw parseFailure("Command not found: " + longer);
            }
            putBackToken();
            return entry;
        }
        entry = extended;
        key = std::move(longer);
    }
}

// comparison := EQ | NE | LT | LE | GT | GE | BT | BF   (the lexer turns = <> < <= > >= into these)
int caosCompiler::readComparison() {
    static const std::pair<const char*, int> comparisons[] = {
        {"eq", CEQ}, {"gt", CGT}, {"ge", CGE}, {"lt", CLT},
        {"le", CLE}, {"ne", CNE}, {"bt", CBT}, {"bf", CBF},
    };
    const token* t = getToken(1);
    for (const auto& [name, code] : comparisons) {
        if (t->text == name)
            return code;
    }
    throw parseFailure("Unexpected non-condition word: " + t->text);
}

// condition := operand comparison operand { ( AND | OR ) operand comparison operand }
// The comparisons combine strictly left to right, starting from a true value, and every
// operand is evaluated: there is neither precedence nor a short cut.
void caosCompiler::parseCondition() {
    emitOp(CAOS_OP_CONSTINT, 1);
    bool joinAnd = true;
    for (;;) {
        CAOSExpression left = readExpr(CI_CONDITION);
        int comparison = readComparison();
        CAOSExpression right = readExpr(CI_CONDITION);
        emitExpr(left);
        emitExpr(right);
        emitOp(CAOS_OP_COND, comparison | (joinAnd ? CAND : 0));
        const token* next = peekToken();
        if (!next || next->type != TOK_WORD || (next->text != "and" && next->text != "or"))
            return;
        joinAnd = next->text == "and";
        getToken();
    }
}

// ---------------------------------------------------------------------------------------
// Code

void CAOSExpression::eval(caosCompiler& c, bool asVariable) const {
    if (const caosVar* constant = std::get_if<caosVar>(&value)) {
        c.emitConst(*constant);
        return;
    }
    if (const bytestring* bytes = std::get_if<bytestring>(&value)) {
        c.current->bytestrs.push_back(*bytes);
        c.emitOp(CAOS_OP_BYTESTR, static_cast<int>(c.current->bytestrs.size() - 1));
        return;
    }
    const CAOSCmd& call = std::get<CAOSCmd>(value);
    int variables = 0;
    for (size_t i = 0; i < call.arguments.size(); i++) {
        bool isVariable = argumentKind(call.entry, i) == CI_VARIABLE;
        variables += isVariable;
        call.arguments[i].eval(c, isVariable);
    }
    c.traceIndex = trace - 1;
    if (asVariable) {
        // Copies of the arguments wait on the auxiliary stack for the store afterwards.
        for (size_t i = 0; i < call.arguments.size(); i++)
            c.emitOp(CAOS_OP_PUSH_AUX, static_cast<int>(i));
    }
    c.emitOp(CAOS_OP_CMD, c.dialect->cmdIndex(call.entry));
    // An expression's result goes under the variable values its handler handed back.
    if (call.entry->returnType != CI_COMMAND && variables > 0)
        c.emitOp(CAOS_OP_STACK_ROT, variables);
    for (size_t i = call.arguments.size(); i-- > 0;) {
        if (argumentKind(call.entry, i) == CI_VARIABLE)
            call.arguments[i].save(c);
    }
}

void CAOSExpression::save(caosCompiler& c) const {
    c.errorPos = trace - 1;
    if (const CAOSCmd* call = std::get_if<CAOSCmd>(&value)) {
        if (call->entry->returnType != CI_VARIABLE)
            throw parseFailure(std::string("RValue ") + call->entry->fullName +
                               " used where LValue expected");
        c.traceIndex = trace - 1;
        c.emitOp(CAOS_OP_RESTORE_AUX, static_cast<int>(call->arguments.size()));
        c.emitOp(CAOS_OP_CMD_SAVE, c.dialect->cmdIndex(call->entry));
        return;
    }
    // A literal cannot be stored into; accepting it would leave the handed-back value on the stack.
    throw parseFailure("RValue " + c.copyOfToken(trace - 1).format() + " used where LValue expected");
}

int CAOSExpression::cost() const {
    const CAOSCmd* call = std::get_if<CAOSCmd>(&value);
    if (!call)
        return 0;
    int total = call->entry->cost;
    for (const CAOSExpression& argument : call->arguments)
        total += argument.cost();
    return total;
}

void caosCompiler::emitExpr(const CAOSExpression& e) {
    e.eval(*this, false);
    if (int cost = e.cost())
        emitOp(CAOS_OP_YIELD, cost);
}

void caosCompiler::emitCmd(const char* key) {
    const cmdinfo* entry = dialect->find(key);
    if (!entry)
        throw parseFailure(std::string("Command not found: ") + key);
    emitOp(CAOS_OP_CMD, dialect->cmdIndex(entry));
    if (entry->cost)
        emitOp(CAOS_OP_YIELD, entry->cost);
}

// Ints that fit the op's 24-bit argument are pushed directly; everything else goes
// through the constant table.
void caosCompiler::emitConst(const caosVar& v) {
    if (v.hasInt() && v.getInt() >= caosOpArgMin && v.getInt() <= caosOpArgMax) {
        emitOp(CAOS_OP_CONSTINT, v.getInt());
        return;
    }
    current->consts.push_back(v);
    emitOp(CAOS_OP_CONST, static_cast<int>(current->consts.size() - 1));
}

void caosCompiler::emitOp(caosOpcode opcode, int argument) {
    // C1 and C2 never give up the time slice inside an enumeration.
    if (opcode == CAOS_OP_YIELD && enumDepth > 0 && oldEngine())
        return;
    // Op arguments are signed 24-bit numbers, so no script may address more ops. Every
    // constant, byte string and relocation comes with an op of its own, so this bounds
    // those tables too. The +2 leaves room for the STOP that linking appends.
    if (current->ops.size() + 2 > static_cast<size_t>(tableLimit))
        throw parseFailure(fmt::format("Script too large: more than {} ops", tableLimit));
    current->ops.emplace_back(opcode, argument, traceIndex);
}
