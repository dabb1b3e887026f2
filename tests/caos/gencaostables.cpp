// The command-table generator: it refuses broken table sources, naming the line, and
// gives handlers that no source file defines a body that reports them as missing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The outcome of one generator run. A status of -1 means there was no exit code to read: the pipe
// could not be opened, or the process ended by a signal.
struct Result {
    int status;
    // Standard output and standard error together, in the order they arrived through the pipe.
    std::string output;
};

// Gives each test an empty directory of its own, so a check that a file was not written can't be
// misled by another test. A test writes its sources with write(), passes the quoted paths to
// run(), then compares the Result and any generated file.
class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates test processes running at the same time, and the test name
        // separates the tests inside one process.
        dir = fs::temp_directory_path() / ("gencaostables-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown may have left files under the
        // same name. Nothing happens if the directory doesn't exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the full path, because the tests need it both as an argument and as the start of the
    // messages they expect. The temporary stream closes at the end of its statement, so the text
    // is on disk before the generator starts. Writing the same name again replaces the file.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }

    // Keeps a path with spaces as one shell word. The text itself must hold no single quote, which
    // would end the word early.
    static std::string quoted(const std::string& s) { return "'" + s + "'"; }

    // Runs the generator with the arguments, collecting what it prints.
    static Result run(const std::string& args) {
        // popen captures standard output only, so 2>&1 sends the error messages down the same
        // pipe. The arguments go to the shell as they are; callers quote the paths in them.
        std::string command =
            quoted(BRAMVEL_PYTHON) + " " + quoted(BRAMVEL_CAOS_GENERATOR) + " " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return {-1, "popen failed"};
        std::string output;
        char buffer[256];
        // fread returns 0 at the end of the output, which ends the loop. Only the n bytes just
        // read are appended, as the buffer has no terminator.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        // pclose waits for the process and returns an encoded wait status, not the exit code,
        // hence the macros below.
        int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // A file that can't be opened reads as an empty string, so a search in it finds nothing.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

} // namespace

TEST_F(Generator, AcceptsAWellFormedSource) {
    // Covers the accepted forms together: a comment, a directive naming a command whose row comes
    // later, a three-field keyword row, an argument list, an explicit setter, and a handler
    // written as a synonym of another with "=".
    std::string def =
        write("good.def", "# A comment\n"
                          "%free c1: ADDV\n"
                          "cmd NEW: | c1 c3 | keyword\n"
                          "cmd ADDV | c1 c2e | c_ADDV | var:variable value:decimal | - | Adds.\n"
                          "cmd NEW: SIMP | c3 | c_NEW_SIMP | file:string | - |\n"
                          "expr VAxx | c3 | v_VAxx hidden setter=s_VARx | - | variable |\n"
                          "expr VARx | c1 | v_VARx=v_VAxx hidden | - | variable |\n");
    // With neither --header nor --dispatch the source is only checked.
    Result r = run(quoted(def));
    EXPECT_EQ(r.status, 0) << r.output;
    // Error output is captured too, so this also rules out warnings.
    EXPECT_EQ(r.output, "");
}

TEST_F(Generator, RefusesMalformedRowsNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"cmd ADDV | c1 c4 | c_ADDV | - | - |\n", ":1: unknown dialect \"c4\""},
        {"cmd ADDV | c1 | c_ADDV | value:number | - |\n",
         ":1: argument \"value\" has unknown kind \"number\""},
        {"cmd ADDV | c1 | c_ADDV | value | - |\n", ":1: argument \"value\" is not written name:kind"},
        {"cmd ADDV | c1 c2 | c_ADDV | - | - |\ncmd ADDV | c2 | c_ADDV_c2 | - | - |\n",
         ":2: \"cmd addv\" is already in c2 (line 1)"},
        {"\n\ncmd ADDV | c1 | c_ADDV | - | -\n", ":3: expected 6 fields separated by |, found 5"},
        {"cmd ADDV | c1 | c_ADDV | - | decimal |\n", ":1: a command has no result: write \"-\""},
        {"expr ADDV | c1 | v_ADDV | - | number |\n", ":1: unknown result kind \"number\""},
        {"expr TICK | c1 | c_TICK | - | decimal |\n",
         ":1: handler \"c_TICK\" must be a C++ name starting with v_"},
        {"cmd NEW SIMP | c1 | c_NEW-SIMP | - | - |\n",
         ":1: handler \"c_NEW-SIMP\" must be a C++ name starting with c_"},
        {"cmd DBGM | c1 | c_DBGM=c_DBG_OUTS | - | - |\n", ":1: c_DBGM runs c_DBG_OUTS, which no row defines"},
        {"expr TICK | c2 | v_TICK setter=s_TICK | - | decimal |\n",
         ":1: only an expression whose result is a variable has a setter"},
        {"cmd MCRT | c1 | c_MCRT forward=c_MVTO | - | - |\n",
         ":1: c_MCRT forwards to c_MVTO, which is no other command"},
        {"cmd ADDV | c1 | c_ADDV quick | - | - |\n", ":1: unknown handler option \"quick\""},
        {"cmd ADDV | c1 | c_ADDV | - | - | Line\\tbreak\n",
         ":1: only \"\\n\" and \"\\\\\" may follow a backslash in documentation"},
        {"cmd ADDV | c1 | c_ADDV | - | - |\n%free c1 c2: ADDV\n",
         ":2: %free names \"ADDV\", which is no command of c2"},
        {"%cost c1: ADDV\n", ":1: unknown directive \"%cost\""},
        {"cmd A B C | c1 | c_ABC | - | - |\n", ":1: \"A B C\" is not a CAOS name of one or two words"},
        {"cmd NEW: | c1 | keyword | x\n", ":1: expected 6 fields separated by |, found 4"},
        {"statement ADDV | c1 | c_ADDV | - | - |\n", ":1: a row starts with cmd or expr, not \"statement\""},
        {"cmd PAT: | c3 | keyword\ncmd PAT: DULL | c3 | c_PAT_DUL | - | - |\n",
         ":2: handler c_PAT_DUL fits the name of none of its rows"},
        {"cmd PAT: | c3 | keyword\ncmd PAT: KILL | c3 sm | c_PAT_KILL | - | - |\n",
         ":2: \"cmd pat: kill\" needs an entry \"cmd pat:\" in sm"},
        {"cmd ADDV | c1 | c_ADDV | - | - | Adds \xc3\xa9.\n",
         ":1: documentation holds the character '\xc3\xa9'; only printable ASCII is allowed"},
        {"cmd ANIM | c1 | c_ANIM_c4 | - | - |\n", ":1: handler c_ANIM_c4 fits the name of none of its rows"},
        {"cmd DBG: | c1 | keyword\ncmd DBG: OUTS | c1 | c_DBG_OUTS | - | - |\n"
         "cmd DBGM | c1 | c_DBGV=c_DBG_OUTS | - | - |\n",
         ":3: handler c_DBGV does not fit the name \"DBGM\""},
        {"expr RNGE | c2 | v_RNGE_c2 setter=s_RANGE | - | variable |\n",
         ":1: setter s_RANGE fits the name of none of the rows of v_RNGE_c2"},
    };
    for (const Case& c : cases) {
        std::string def = write("bad.def", c.text);
        Result r = run(quoted(def));
        EXPECT_EQ(r.status, 1) << c.text;
        // Searches instead of comparing the whole output, so a case passes even if the generator
        // prints more than this message.
        EXPECT_NE(r.output.find(def + c.message), std::string::npos) << c.text << "\n" << r.output;
    }
}

TEST_F(Generator, ReportsEveryBrokenLine) {
    std::string def = write("bad.def", "cmd ADDV | c1 | c_ADDV | - | - |\n"
                                       "cmd SUBV | c9 | c_SUBV | - | - |\n"
                                       "cmd MULV | c1 | c_MULV | - | - |\n"
                                       "cmd DIVV | c1 | c_DIVV | x:y | - |\n");
    Result r = run(quoted(def) + " --header " + quoted((dir / "h.h").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output,
              def + ":2: unknown dialect \"c9\"\n" + def + ":4: argument \"x\" has unknown kind \"y\"\n");
    EXPECT_FALSE(fs::exists(dir / "h.h")) << "nothing is written from a broken source";
}

TEST_F(Generator, HandlersThatNoSourceDefinesFailTheGenerationAndForwardersGetBodies) {
    // VAxx names no setter, yet its variable result calls for one, so s_VAxx is expected below.
    // c_MCRT forwards to c_MVTO and gets a generated body, so it is not reported as missing.
    std::string def = write("t.def", "cmd ADDV | c1 | c_ADDV | - | - |\n"
                                     "cmd SUBV | c1 | c_SUBV | - | - |\n"
                                     "cmd MVTO | c1 | c_MVTO | - | - |\n"
                                     "cmd MCRT | c1 | c_MCRT forward=c_MVTO | - | - |\n"
                                     "expr VAxx | c1 | v_VAxx hidden | - | variable |\n");
    // Definitions inside comments and strings do not count.
    std::string handlers = write("caosVM_test.cpp", "// void c_SUBV(caosVM& vm) {}\n"
                                                    "/* void c_MVTO(caosVM& vm) {} */\n"
                                                    "const char* s = \"void v_VAxx(caosVM& vm) {\";\n"
                                                    "void c_ADDV(caosVM& vm) {\n}\n");
    std::string out = (dir / "dispatch.cpp").string();
    Result r = run(quoted(def) + " --dispatch " + quoted(out) + " " + quoted(handlers));
    EXPECT_EQ(r.status, 1);
    // In dispatch order, each handler once.
    EXPECT_EQ(r.output, def + ": c_MVTO (MVTO) has no definition\n" + def +
                            ": c_SUBV (SUBV) has no definition\n" + def +
                            ": v_VAxx (VAXX) has no definition\n" + def +
                            ": s_VAxx (assignment to VAXX) has no definition\n");
    EXPECT_FALSE(fs::exists(out)) << "no dispatch is written while a handler is missing";

    // Defines every handler except c_MCRT, whose body the generator must supply.
    std::string complete = write("caosVM_all.cpp", "void c_ADDV(caosVM& vm) {}\nvoid c_SUBV(caosVM& vm) {}\n"
                                                   "void c_MVTO(caosVM& vm) {}\nvoid v_VAxx(caosVM& vm) {}\n"
                                                   "void s_VAxx(caosVM& vm) {}\n");
    r = run(quoted(def) + " --dispatch " + quoted(out) + " " + quoted(complete));
    // Stops the test here on failure, since there would be no dispatch file worth reading.
    ASSERT_EQ(r.status, 0) << r.output;
    std::string dispatch = readFile(out);
    EXPECT_EQ(dispatch.find("void c_ADDV("), std::string::npos) << "defined in the handler source";
    // Matches the generated text exactly, including the line breaks and indentation, so a change
    // of layout in the generator fails here.
    EXPECT_NE(dispatch.find("void c_MCRT(caosVM& vm) {\n    c_MVTO(vm);\n}"), std::string::npos) << dispatch;
    EXPECT_EQ(dispatch.find("not available"), std::string::npos);
}

TEST_F(Generator, RefusesHandlerSourcesThatDefineUnknownNames) {
    // c_DBGM runs c_DBG_OUTS, so of the two only c_DBG_OUTS may be defined in a handler source.
    std::string def = write("t.def", "cmd DBG: | c1 | keyword\n"
                                     "cmd DBG: OUTS | c1 | c_DBG_OUTS | - | - |\n"
                                     "cmd DBGM | c1 | c_DBGM=c_DBG_OUTS | - | - |\n");
    std::string out = (dir / "dispatch.cpp").string();
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"\nvoid c_SUBV(caosVM& vm) {}\n", ":2: c_SUBV is not a handler of the command tables"},
        {"void c_DBGM(caosVM& vm) {}\n", ":1: c_DBGM is a synonym; define c_DBG_OUTS instead"},
        {"void c_DBG_OUTS(caosVM& vm) {}\nvoid c_DBG_OUTS(caosVM&) {}\n",
         ":2: c_DBG_OUTS is also defined at "},
    };
    for (const Case& c : cases) {
        std::string handlers = write("caosVM_test.cpp", c.source);
        Result r = run(quoted(def) + " --dispatch " + quoted(out) + " " + quoted(handlers));
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.output.find(handlers + c.message), std::string::npos) << c.source << "\n" << r.output;
    }
}

TEST_F(Generator, TheEmptyHandlerKeepsNumberTwoAndSettersFollowTheirExpressions) {
    // The first handler has a setter, which cannot take number 2.
    std::string def = write("t.def", "expr VAxx | c1 | v_VAxx hidden | - | variable |\n"
                                     "cmd ADDV | c2 | c_ADDV | - | - |\n");
    std::string handlers = write("caosVM_test.cpp", "void v_VAxx(caosVM& vm) {}\nvoid s_VAxx(caosVM& vm) {}\n"
                                                    "void c_ADDV(caosVM& vm) {}\n");
    std::string out = (dir / "dispatch.cpp").string();
    Result r = run(quoted(def) + " --dispatch " + quoted(out) + " " + quoted(handlers));
    ASSERT_EQ(r.status, 0) << r.output;
    // Number 0 is null and both 1 and 2 hold the keyword handler, so real handlers start at 3. The
    // setter takes the number after its expression: v_VAxx is 3, s_VAxx is 4, and c_ADDV moves on
    // to 5. The closing brace in the searched text proves that nothing follows number 5.
    EXPECT_NE(readFile(out).find("    nullptr, // 0\n    k_KEYWORD, // 1\n    k_KEYWORD, // 2\n"
                                 "    v_VAxx, // 3\n    s_VAxx, // 4\n    c_ADDV, // 5\n};"),
              std::string::npos)
        << readFile(out);
}
