// File names (extension, path, piece, remove_extension) and file operations
// (negative positions, reads past the end, temp, rename, remove, lookup of
// names that differ in case).
#include <tarvello/idxkit/file.h>

#include "test_dir.h"

#include "str_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// With replace 0 an existing extension stays; with 1 it is replaced from the first dot of the last
// component, so "Cust.a.b" becomes "Cust.NTX". Dots in directory names do not count, a leading dot
// in the new extension is not doubled, and an empty extension leaves the bare dot.
TEST(FileName, Extension) {
    struct Case {
        const char* name;
        const char* ext;
        int replace;
        const char* expected;
    } cases[] = {
        {"data", "ndx", 0, "data.ndx"},
        {"DATA.IDX", "NDX", 0, "DATA.IDX"},
        {"DATA.IDX", "NDX", 1, "DATA.NDX"},
        {"data", ".NTX", 1, "data.NTX"},
        {"./data/list", "CGP", 1, "./data/list.CGP"},
        {"/srv/v1.2/list", "MDX", 0, "/srv/v1.2/list.MDX"},
        {"/srv/v1.2/list.mdx", "MDX", 1, "/srv/v1.2/list.MDX"},
        {"Cust.a.b", "NTX", 1, "Cust.NTX"},
        {"", "NDX", 0, ".NDX"},
        {"keep.Case", "", 1, "keep."},
    };
    for (const auto& c : cases) {
        FileName n(c.name);
        EXPECT_EQ(n.extension(c.ext, c.replace), 0) << c.name;
        EXPECT_EQ(str_text(n), c.expected) << c.name;
        // The text must stay zero-terminated at its new length, since names are also used as C
        // strings.
        EXPECT_EQ(n.ptr()[n.len()], 0);
    }
}

// Exactly one slash joins the two parts, whichever of them brings one. An empty directory adds
// nothing, which keeps a relative name relative, while an empty name still gets the slash behind
// the directory.
TEST(FileName, Path) {
    struct Case {
        const char* dir;
        const char* name;
        const char* expected;
    } cases[] = {
        {"/home/ann/data", "file.ntx", "/home/ann/data/file.ntx"},
        {"/home/ann/data/", "/file.ntx", "/home/ann/data/file.ntx"},
        {"/home/ann/data/", "file.ntx", "/home/ann/data/file.ntx"},
        {"/home/ann/data", "/file.ntx", "/home/ann/data/file.ntx"},
        {"/data", "", "/data/"},
        {"", "MixedCase.ndx", "MixedCase.ndx"},
        {"rel", "sub/x", "rel/sub/x"},
    };
    for (const auto& c : cases) {
        FileName n(c.name);
        EXPECT_EQ(n.path(c.dir), 0) << c.dir << " + " << c.name;
        EXPECT_EQ(str_text(n), c.expected) << c.dir << " + " << c.name;
    }
}

// The two flags choose independently whether the directory and the extension are kept. Trailing
// blanks are dropped from the result, and a name that ends in a slash has an empty file part.
TEST(FileName, Piece) {
    struct Case {
        const char* name;
        int with_path;
        int with_ext;
        const char* expected;
    } cases[] = {
        {"/data/Cust.NTX", 1, 1, "/data/Cust.NTX"},
        {"/data/Cust.NTX", 0, 1, "Cust.NTX"},
        {"/data/Cust.NTX", 0, 0, "Cust"},
        {"/data/Cust.NTX", 1, 0, "/data/Cust"},
        {"/dir.old/file", 0, 0, "file"},
        {"/dir.old/file", 1, 0, "/dir.old/file"},
        {"plain", 0, 0, "plain"},
        {"name.ext  ", 1, 1, "name.ext"},
        {"dir/", 0, 1, ""},
        {"", 1, 1, ""},
    };
    for (const auto& c : cases) {
        FileName n(c.name);
        Str255 out;
        // The old content must be replaced entirely; without it, the cases that expect an empty
        // result would pass even if piece wrote nothing.
        out.assign("previous");
        EXPECT_EQ(n.piece(out, c.with_path, c.with_ext), 0) << c.name;
        EXPECT_EQ(str_text(out), c.expected) << c.name << " " << c.with_path << c.with_ext;
        // piece only reads its source: "name.ext  " keeps its trailing blanks although the result
        // lost them.
        EXPECT_EQ(str_text(n), c.name);
    }
    // A fixed-length result cuts (and reports it).
    FileName n("/data/CUSTOMER.NTX");
    // The buffer has no room for a zero byte, so the length must come from the StrMax: of the
    // eight letters of CUSTOMER the first four remain.
    char buf[4];
    StrMax small(buf, 4);
    EXPECT_EQ(n.piece(small, 0, 0), -1);
    EXPECT_EQ(str_text(small), "CUST");
}

// Unlike extension(), which replaces from the first dot, this cuts at the last one: "a.b.c"
// becomes "a.b". A dot in a directory name is again no extension.
TEST(FileName, RemoveExtension) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"/dir.old/file", "/dir.old/file"},
        {"/data/Cust.ntx", "/data/Cust"},
        {"a.b.c", "a.b"},
        {"noext", "noext"},
        {"", ""},
    };
    for (const auto& c : cases) {
        FileName n(c.name);
        n.remove_extension();
        EXPECT_EQ(str_text(n), c.expected);
    }
}

using FileTest = TestDir;

// A negative position counts as success with nothing done: the file stays empty and the buffer
// keeps its bytes.
TEST_F(FileTest, NegativePositionsTouchNothing) {
    File f;
    f.assign(at("x.dat").c_str());
    ASSERT_EQ(f.create(), 0);
    char buf[] = "keep";
    StrSpan span(buf, 4);
    EXPECT_EQ(f.write(-1, span), 0);
    EXPECT_EQ(f.file_len(), 0);
    EXPECT_EQ(f.read(-5, span), 0);
    unsigned count = 3;
    EXPECT_EQ(f.read(-5, span, &count), 0);
    // The count is left as it was, not set to 0, so after a negative position it does not tell how
    // much was read.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buf), "keep");
    EXPECT_EQ(f.close(), 0);
}

// With a count, a short read is a success and the count tells how much arrived: 10 bytes asked at
// position 7 of a 10-byte file give 3. At or past the end the result is still 0, with count 0 and
// an empty buffer.
TEST_F(FileTest, ReadsAtAndPastTheEnd) {
    write_file("d.dat", "0123456789");
    File f;
    f.assign(at("d.dat").c_str());
    ASSERT_EQ(f.open(), 0);
    EXPECT_EQ(f.file_len(), 10);

    struct Case {
        long position;
        unsigned asked;
        int result;
        unsigned count;
        const char* got;
    } cases[] = {
        {0, 4, 0, 4, "0123"},
        {7, 10, 0, 3, "789"},
        {10, 5, 0, 0, ""},
        {50, 5, 0, 0, ""},
    };
    for (const auto& c : cases) {
        DBString buf;
        // The count goes in as the bytes wanted and comes back as the bytes read, so it is set
        // anew for each case.
        unsigned count = c.asked;
        EXPECT_EQ(f.read(c.position, buf, &count), c.result) << c.position;
        EXPECT_EQ(count, c.count) << c.position;
        EXPECT_EQ(str_text(buf), c.got) << c.position;
    }
    // A fixed buffer limits the read.
    Str10 ten;
    // Fifty bytes are asked for, but the file and the Str10 both end at ten.
    unsigned count = 50;
    EXPECT_EQ(f.read(0, ten, &count), 0);
    EXPECT_EQ(count, 10u);
    // Without a count, fewer bytes than the buffer's length fail.
    char raw[4];
    StrSpan four(raw, 4);
    // Position 6 leaves exactly four bytes, so the view is filled. Position 8 leaves two and
    // position 10 none, and both fail because no count could report the shortfall.
    EXPECT_EQ(f.read(6, four), 0);
    EXPECT_EQ(std::string(raw, 4), "6789");
    EXPECT_EQ(f.read(8, four), -1);
    EXPECT_EQ(f.read(10, four), -1);
    EXPECT_EQ(f.close(), 0);
    // Closing a file that is already closed is a success.
    EXPECT_EQ(f.close(), 0);
    // A closed file fails to read.
    EXPECT_EQ(f.read(0, four), -1);
    EXPECT_EQ(f.file_len(), -1);
}

TEST_F(FileTest, WriteSetLengthAndRemove) {
    File f;
    f.assign(at("w.dat").c_str());
    ASSERT_EQ(f.create(), 0);
    // Writing at position 4 of an empty file extends it over the gap: 4 + 3 bytes make length 7.
    EXPECT_EQ(f.write(4, StrText("abc")), 0);
    EXPECT_EQ(f.file_len(), 7);
    // set_file_len works both ways, cutting to 3 here and growing to 100 below.
    EXPECT_EQ(f.set_file_len(3), 0);
    EXPECT_EQ(f.file_len(), 3);
    EXPECT_EQ(f.set_file_len(100), 0);
    EXPECT_EQ(f.file_len(), 100);
    // create truncates an existing file.
    EXPECT_EQ(f.create(), 0);
    EXPECT_EQ(f.file_len(), 0);
    // The locked range lies far behind the end of the now empty file; a lock covers positions, not
    // existing bytes.
    EXPECT_EQ(f.lock(1000000000L, 1000000000L), 0);
    EXPECT_EQ(f.unlock(1000000000L, 1000000000L), 0);
    // The file is still open here, so remove must cope with an open handle. A second remove finds
    // nothing and returns 1.
    EXPECT_EQ(f.remove(), 0);
    EXPECT_FALSE(std::filesystem::exists(at("w.dat")));
    EXPECT_EQ(f.remove(), 1);
    EXPECT_EQ(f.lock(0, 1), 0);  // also on a closed file
}

// A failed open gives 70 and a failed create 60, and both leave the handle at -1. The temp and
// rename tests below expect 60 as well.
TEST_F(FileTest, OpenAndCreateFailures) {
    File f;
    f.assign(at("missing.dat").c_str());
    EXPECT_EQ(f.open(), 70);
    EXPECT_EQ(f.handle(), -1);
    f.assign(at("no/such/dir/x.dat").c_str());
    EXPECT_EQ(f.create(), 60);
    EXPECT_EQ(f.handle(), -1);
    File unnamed;
    EXPECT_EQ(unnamed.open(), 70);
}

TEST_F(FileTest, ReopeningAndDestroyingOpenFilesLeaksNoHandle) {
    // Counts the entries of Linux's /proc/self/fd. Listing the directory takes a descriptor
    // itself, but it does so in both counts, so the comparison holds.
    auto open_handles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    write_file("r.dat", "x");
    auto before = open_handles();
    {
        File f;
        f.assign(at("r.dat").c_str());
        // There is no close between the opens, so each open must release the handle of the one
        // before.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(f.open(), 0);
        File g;
        g.assign(at("r.dat").c_str());
        // g is never closed by hand; its destructor must do that at the end of the block.
        ASSERT_EQ(g.open(), 0);
    }
    EXPECT_EQ(open_handles(), before);
    EXPECT_EQ(read_file("r.dat"), "x");
}

// This needs a file system that distinguishes case, since CUST.NTX and Cust.ntx must exist side by
// side.
TEST_F(FileTest, OpenFindsANameThatDiffersInCase) {
    write_file("CUST.NTX", "dos");
    File f;
    f.assign(at("cust.ntx").c_str());
    ASSERT_EQ(f.open(), 0);
    // The object takes over the name found on disk, so later operations by name reach the real
    // file.
    EXPECT_EQ(str_text(f), at("CUST.NTX"));
    EXPECT_EQ(f.close(), 0);

    // The exact name wins over a case-insensitive match.
    write_file("Cust.ntx", "exact");
    f.assign(at("Cust.ntx").c_str());
    ASSERT_EQ(f.open(), 0);
    DBString buf;
    unsigned count = 10;
    ASSERT_EQ(f.read(0, buf, &count), 0);
    // The content tells which of the two files was opened, as "dos" would mean the other one.
    EXPECT_EQ(str_text(buf), "exact");
    EXPECT_EQ(f.close(), 0);

    // Only the last component is matched ignoring case.
    std::filesystem::create_directory(dir / "Sub");
    write_file("Sub/A.NDX", "");
    f.assign(at("sub/a.ndx").c_str());
    // The directory is "Sub", so "sub/a.ndx" fails although its last component would match.
    EXPECT_EQ(f.open(), 70);
    f.assign(at("Sub/a.ndx").c_str());
    EXPECT_EQ(f.open(), 0);
    EXPECT_EQ(f.close(), 0);
}

TEST_F(FileTest, TempCreatesFreshFilesAndRemovesThemOnClose) {
    std::filesystem::path old = std::filesystem::current_path();
    // temp creates its files in the current directory, so the test works from inside its own
    // directory and returns to the old one at the end.
    std::filesystem::current_path(dir);

    // The names that the clock points at now and in the next seconds exist
    // already: temp must leave them alone and find a free one.
    unsigned now = static_cast<unsigned>(std::time(nullptr) % 10000);
    std::vector<std::string> taken;
    for (unsigned k = 0; k < 5; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "TEMP%04u.TMP", (now + k) % 10000);
        taken.push_back(name);
        write_file(name, "other");
    }
    File a;
    // The argument decides what close does: 1 removes the file, 0 leaves it, as b shows below.
    ASSERT_EQ(a.temp(1), 0);
    std::string a_name = str_text(a);
    EXPECT_EQ(a_name.size(), 12u);
    EXPECT_EQ(a_name.substr(0, 4), "TEMP");
    EXPECT_EQ(a_name.substr(8), ".TMP");
    EXPECT_EQ(a.write(0, StrText("mine")), 0);
    for (const auto& name : taken)
        EXPECT_EQ(read_file(name), "other") << name;

    File b;
    // a is still open and its file exists, so b must get another name and leave a's content alone.
    ASSERT_EQ(b.temp(0), 0);
    EXPECT_NE(str_text(b), a_name);
    EXPECT_EQ(read_file(a_name), "mine");

    EXPECT_EQ(a.close(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / a_name));
    std::string b_name = str_text(b);
    EXPECT_EQ(b.close(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / b_name));

    // rename of a temp file that removes itself: the close deletes it first.
    File c;
    ASSERT_EQ(c.temp(1), 0);
    std::string c_name = str_text(c);
    // No source file is left to rename, so the call fails with 60, the object keeps its old name
    // and no target appears.
    EXPECT_EQ(c.rename(FileName("kept.dat")), 60);
    EXPECT_EQ(str_text(c), c_name);
    EXPECT_FALSE(std::filesystem::exists(dir / "kept.dat"));

    std::filesystem::current_path(old);
}

// Four digits allow 10000 names. With all of them taken, temp must end its search with 60 and no
// handle instead of looping or overwriting a file.
TEST_F(FileTest, TempGivesUpWhenEveryNameIsTaken) {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    for (int i = 0; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "TEMP%04d.TMP", i);
        // The unnamed stream closes its file at the end of the statement, so the loop never holds
        // more than one open.
        std::ofstream(name) << "x";
    }
    File f;
    EXPECT_EQ(f.temp(1), 60);
    EXPECT_EQ(f.handle(), -1);
    EXPECT_EQ(read_file("TEMP0000.TMP"), "x");
    std::filesystem::current_path(old);
}

TEST_F(FileTest, Rename) {
    write_file("old.dat", "payload");
    write_file("taken.dat", "other");
    File f;
    f.assign(at("old.dat").c_str());
    ASSERT_EQ(f.open(), 0);
    // Renaming an open file closes it: the handle is -1 afterwards, and the object carries the new
    // name, so it must be opened again before use.
    EXPECT_EQ(f.rename(FileName(at("New.Dat").c_str())), 0);
    EXPECT_EQ(f.handle(), -1);
    EXPECT_EQ(str_text(f), at("New.Dat"));
    EXPECT_EQ(read_file("New.Dat"), "payload");
    EXPECT_FALSE(std::filesystem::exists(at("old.dat")));
    // An existing target is never replaced; the old name stays.
    EXPECT_EQ(f.rename(FileName(at("taken.dat").c_str())), 60);
    EXPECT_EQ(str_text(f), at("New.Dat"));
    EXPECT_EQ(read_file("taken.dat"), "other");
    // A missing source.
    File g;
    g.assign(at("nothing.dat").c_str());
    // A missing source gives the same 60 as an existing target, so the result alone does not tell
    // the two apart.
    EXPECT_EQ(g.rename(FileName(at("x.dat").c_str())), 60);
}

}  // namespace
