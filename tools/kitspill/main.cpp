// kitspill: prints the contents of a C1 or C2 COB agent package as a listing on standard output.
#include "fileformats/cobFile.h"
#include "fileformats/quoted.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Takes ownership of the stream and hands it to the c2CobFile, then prints the blocks in the order
// getBlocks() gives them. Output goes out block by block, so an exception from a later block
// leaves the earlier ones already listed.
void listC2(std::unique_ptr<std::istream> in, const std::string& path) {
    fmt::print("cob2 file!\n");
    c2CobFile file(std::move(in), path);
    for (auto& block : file.getBlocks()) {
        const std::string& type = block->getType();
        if (type == "agnt") {
            // The type string decides which class reads the block, so each typed reader is built
            // only inside the branch that matched its tag.
            c2CobAgentBlock agent(*block);
            fmt::print("name = {}\n", agent.name);
            fmt::print("description = {}\n", agent.description);
            fmt::print("quantityremaining = {}\n", agent.quantityremaining);
            fmt::print("lastusage = {}\n", agent.lastusage);
            fmt::print("reuseinterval = {}\n", agent.reuseinterval);
            fmt::print("usebyday = {}\n", agent.usebyday);
            fmt::print("usebymonth = {}\n", agent.usebymonth);
            fmt::print("usebyyear = {}\n", agent.usebyyear);
            fmt::print("installscript = {}\n", agent.installscript);
            fmt::print("removescript = {}\n", agent.removescript);
            for (const std::string& script : agent.script)
                fmt::print("script[] = {}\n", script);
            // The deptype and dep lists are walked separately, so nothing here relies on their
            // having the same length.
            for (uint16_t deptype : agent.deptype)
                fmt::print("deptype[] = {}\n", deptype);
            for (const std::string& dep : agent.dep)
                fmt::print("dep[] = {}\n", dep);
            fmt::print("thumbnailwidth = {}\n", agent.thumbnailwidth);
            fmt::print("thumbnailheight = {}\n", agent.thumbnailheight);
            fmt::print("\n");
        } else if (type == "file") {
            c2CobFileBlock fileBlock(*block);
            fmt::print("filetype = {}\n", fileBlock.filetype);
            fmt::print("filesize = {}\n", fileBlock.filesize);
            fmt::print("filename = {}\n", fileBlock.filename);
            fmt::print("\n");
        } else if (type == "auth") {
            c2CobAuthorBlock author(*block);
            fmt::print("daycreated = {}\n", author.daycreated);
            fmt::print("monthcreated = {}\n", author.monthcreated);
            fmt::print("yearcreated = {}\n", author.yearcreated);
            fmt::print("version = {}\n", author.version);
            fmt::print("revision = {}\n", author.revision);
            fmt::print("authorname = {}\n", author.authorname);
            fmt::print("authoremail = {}\n", author.authoremail);
            fmt::print("authorurl = {}\n", author.authorurl);
            fmt::print("authorcomments = {}\n", author.authorcomments);
            fmt::print("\n");
        } else {
            // An unknown type is noted in the listing itself and the loop goes on; it does not
            // change the exit code.
            fmt::print("unknown block type '{}'\n", type);
        }
    }
}

// Works on its own copy, so the caller's script keeps its commas. For example, "a,b,c" comes back
// as three lines.
std::string commasToLines(std::string script) {
    std::replace(script.begin(), script.end(), ',', '\n');
    return script;
}

// Only borrows the stream, which run() still owns.
void listC1(std::istream& in, const std::string& path) {
    c1CobFile file(in, path);
    fmt::print("*# COB-Name \"{}\"\n", file.name);
    // The picture name is derived from the path and not from the package contents: "dir/ball.cob"
    // gives "ball.spr".
    fmt::print("*# Picture \"{}\"\n", fs::path(path).stem().string() + ".spr");
    fmt::print("*# Quantity available = {}\n", file.quantityAvailable);
    fmt::print("*# Quantity used = {}\n", file.quantityUsed);
    fmt::print("*# Expiration month = {}\n", file.expirationMonth);
    fmt::print("*# Expiration day = {}\n", file.expirationDay);
    fmt::print("*# Expiration year = {}\n", file.expirationYear);
    fmt::print("\n");
    // Each install script gets an "iscr" line ahead of it, while object scripts are printed
    // without any added header.
    for (const std::string& script : file.installScripts)
        fmt::print("iscr\n{}\n\n", commasToLines(script));
    for (const std::string& script : file.objectScripts)
        fmt::print("{}\n\n", commasToLines(script));
}

// Returns the process exit code. Exceptions from the readers pass through to main().
int run(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        fmt::print(stderr, "File {} doesn't exist\n", quoted(path));
        return 1;
    }
    // Held by unique_ptr because listC2() needs to take the stream over. Binary mode prevents
    // newline translation from altering the bytes.
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) {
        fmt::print(stderr, "couldn't open COB file \"{}\"\n", path);
        return 1;
    }
    // Bytes missing from a file shorter than four count as zero.
    unsigned char magic[4] = {};
    in->read(reinterpret_cast<char*>(magic), 4);
    // Reading a file shorter than four bytes sets the fail state, and seekg() would then do
    // nothing. Clearing first lets the rewind work, so the chosen reader starts at offset 0.
    in->clear();
    in->seekg(0);

    if (std::equal(magic, magic + 4, "cob2")) {
        // The move leaves `in` null, so it must not be used after this call.
        listC2(std::move(in), path);
    } else if ((magic[0] | (magic[1] << 8)) != 1) {
        // The first two bytes, taken low byte first, must make 1 for C1: 01 00 passes, while 00 01
        // makes 256 and ends here. An empty file also ends here, with magic 0x00000000.
        fmt::print(stderr, "Not a recognized COB format: bad magic 0x{:02x}{:02x}{:02x}{:02x}\n", magic[0],
                   magic[1], magic[2], magic[3]);
        return 1;
    } else {
        listC1(*in, path);
    }
    // Output is buffered, so a write error such as a full disk may only show up once flushed;
    // ferror() has to come after.
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        fmt::print(stderr, "Couldn't write the listing to standard output\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // argv[0] is the program name, so a count of 2 means exactly one file argument.
    if (argc != 2) {
        fmt::print(stderr, "syntax: kitspill filename\n");
        return 1;
    }
    try {
        return run(argv[1]);
    } catch (std::exception& e) {
        // A reader's error (a damaged package) ends the listing with its message.
        std::fflush(stdout);
        fmt::print(stderr, "{}\n", e.what());
        return 1;
    }
}
