/*
 * Checks how resource modules are made from script text, plain or gzip files, language packs and
 * data built into the program, and how their strings and dialogs are then looked up. The file
 * tests write small packs into a temporary directory and load them from there. The tests of the
 * system-wide pack also depend on state that outlives a call: respack_module() keeps what it
 * loaded until respack_unload(), so a changed file or setting shows up after an unload. The
 * shipped translations are compared with the English pack, id by id.
 */
#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/respack.h>
#include <tarvello/platform/win/windir.h>

#include "test_env.h"

#include <zlib.h>

#include <cstring>

namespace fs = std::filesystem;

namespace {

using wintest::gzip;
using wintest::TempWinDir;

// Builds a minimal pack: string 1005 tells which pack was loaded, dialog 442 is found by number
// and PASSDLG by name. Both arguments go into the script between quotes unescaped, so they must
// not contain a quote themselves.
std::string pack(const char* language, const char* caption) {
    return std::string("STRINGTABLE BEGIN 1005, \"") + language +
           "\" END\n"
           "442 DIALOG 0, 0, 100, 50 CAPTION \"" +
           caption +
           "\" BEGIN DEFPUSHBUTTON \"OK\", 1, 1, 1, 20, 10 END\n"
           "PASSDLG DIALOG 0, 0, 10, 10 BEGIN END\n";
}

// The fixture for tests that need a directory of their own; it also drops the loaded pack, which
// would otherwise stay in use for the next test.
class Modules : public TempWinDir {
protected:
    void TearDown() override {
        win::respack_unload();
        TempWinDir::TearDown();
    }
};

// The size counts the terminating zero and the result does not. "Hello" fits exactly in 6 bytes
// and returns 5, while 5 bytes leave room for "Hell" and return 4. An unknown id gives an empty
// string and 0, just as an empty string does. String 3 is five bytes long: a size of 4 leaves
// three, which would end inside the two-byte letter, so the cut moves back to "Gr".
TEST(LoadString, CutsToTheBufferAsWindowsDoes) {
    auto m = win::Module::from_text("T", "STRINGTABLE BEGIN 1, \"Hello\" 2, \"\" 3, \"Gr\303\274n\" END");
    ASSERT_NE(m, nullptr);
    struct Case {
        unsigned id;
        int size;
        const char* expected;
        int ret;
    } cases[] = {
        {1, 80, "Hello", 5},     {1, 6, "Hello", 5}, {1, 5, "Hell", 4}, {1, 1, "", 0}, {2, 80, "", 0},
        {9, 80, "", 0},          {70000, 80, "", 0}, {3, 4, "Gr", 2},  // a two-byte letter is not cut in half
        {3, 5, "Gr\303\274", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.size));
        char buf[100];
        // Filled with a known letter so that a write past the given size can be seen. The sizes
        // stay below the 100 bytes of the buffer, which keeps buf[c.size] readable.
        std::memset(buf, 'X', sizeof buf);
        EXPECT_EQ(win::LoadString(m.get(), c.id, buf, c.size), c.ret);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.size], 'X');  // nothing written past the buffer
    }
    // Starts with old text to show that a null module still empties the buffer. With a size of 0
    // there is no room even for the terminating zero, so just the result is checked.
    char buf[4] = "abc";
    EXPECT_EQ(win::LoadString(nullptr, 1, buf, 4), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(win::LoadString(m.get(), 1, buf, 0), 0);
}

TEST_F(Modules, FromFilePlainAndGzipFoundIgnoringCase) {
    write("plain.rc", pack("English", "Login"));
    write("packed.rc", gzip(pack("German", "Anmeldung")));
    struct Case {
        const char* file;
        const char* string1005;
    } cases[] = {{"plain.rc", "English"}, {"PLAIN.RC", "English"}, {"packed.rc", "German"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string err;
        auto m = win::Module::from_file("X", dir_ / c.file, &err);
        ASSERT_NE(m, nullptr) << err;
        EXPECT_EQ(*m->string(1005), c.string1005);
        ASSERT_NE(m->dialog(442), nullptr);
        // A dialog with a name is found ignoring case too: the pack spells it PASSDLG.
        EXPECT_NE(m->dialog("passdlg"), nullptr);
    }
    std::string damaged = gzip(pack("German", "Anmeldung"));
    // A gzip stream ends in an 8-byte checksum and length, so cutting 10 bytes also takes the end
    // of the compressed data.
    damaged.resize(damaged.size() - 10);
    write("damaged.rc", damaged);
    write("bad.rc", "1 DIALOG 0, 0, 1, 1\nBEGIN\n  BOGUS\nEND\n");
    struct Bad {
        const char* file;
        const char* message;
    } bad[] = {
        {"missing.rc", "no such file"},
        {"damaged.rc", "damaged"},
        {"bad.rc", "line 3: unknown control 'BOGUS'"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.file);
        std::string err;
        EXPECT_EQ(win::Module::from_file("X", dir_ / b.file, &err), nullptr);
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
    }
}

TEST_F(Modules, RespackComesFromTheSystemDirectory) {
    EXPECT_EQ(win::respack_module(), nullptr);  // no RESPACK.DLL yet
    write("LNG_ENG.DLL", pack("English", "Login"));
    write("LNG_GER.DLL", gzip(pack("German", "Anmeldung")));
    fs::copy_file(dir_ / "LNG_ENG.DLL", dir_ / "RESPACK.DLL");
    // The earlier call found no pack, and no unload comes between: a failed lookup is not
    // remembered.
    const win::Module* m = win::respack_module();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name(), "RESPACK");
    EXPECT_EQ(m->dialog(442)->caption, "Login");
    EXPECT_EQ(win::respack_module(), m);  // loaded once

    // switching the language takes effect when the pack is loaded again
    fs::copy_file(dir_ / "LNG_GER.DLL", dir_ / "RESPACK.DLL", fs::copy_options::overwrite_existing);
    // The file has already been replaced, but the pack in memory still answers.
    EXPECT_EQ(win::respack_module()->dialog(442)->caption, "Login");
    win::respack_unload();
    ASSERT_NE(win::respack_module(), nullptr);
    EXPECT_EQ(win::respack_module()->dialog(442)->caption, "Anmeldung");
    char buf[20];
    EXPECT_EQ(win::LoadString(win::respack_module(), 1005, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "German");

    // the system directory named in KORVANE.INI, the file found ignoring case
    fs::create_directory(dir_ / "sys");
    write("sys/respack.dll", pack("Other", "Elsewhere"));
    write("KORVANE.INI", "[PATH]\nSYSTEM=" + (dir_ / "sys").string() + "\n");
    // Needed for the new SYSTEM setting to count, since the pack already loaded would be returned
    // without looking for a file.
    win::respack_unload();
    ASSERT_NE(win::respack_module(), nullptr);
    EXPECT_EQ(win::respack_module()->dialog(442)->caption, "Elsewhere");

    // an invalid pack is no module; a later valid one is taken
    write("sys/respack.dll", "442 DIALOG");
    win::respack_unload();
    EXPECT_EQ(win::respack_module(), nullptr);
    // Written without another unload: the invalid pack was not kept, so the next call tries the
    // file again.
    write("sys/respack.dll", pack("Fixed", "Fixed"));
    ASSERT_NE(win::respack_module(), nullptr);
}

// The shipped packs: every pack parses and holds the same dialogs (with
// the same controls), menus and strings as the English one, so that
// switching the language never loses a resource.
TEST_F(Modules, FromFileReadsTheHeadersBesideIt) {
    fs::create_directories(dir_ / "lang" / "eng");
    fs::create_directories(dir_ / "include");
    write("include/Ids.h", "#define IDD_PASSWORD 442\n#define IDS_LANGUAGE 1005\n");
    // The header path is resolved from the script's own directory, two levels up and into include.
    // The file there is called Ids.h, so its name is matched ignoring case.
    write("lang/eng/pack.rc",
          "// English\n#include \"../../include/ids.h\"\n"
          "STRINGTABLE BEGIN IDS_LANGUAGE, \"English\" END\n"
          "IDD_PASSWORD DIALOG 0, 0, 10, 10 BEGIN END\n");
    std::string err;
    auto m = win::Module::from_file("X", dir_ / "lang" / "eng" / "pack.rc", &err);
    ASSERT_NE(m, nullptr) << err;
    EXPECT_EQ(*m->string(1005), "English");
    EXPECT_NE(m->dialog(442), nullptr);
    write("lang/eng/lost.rc", "\n#include \"ids.h\"\n");
    EXPECT_EQ(win::Module::from_file("X", dir_ / "lang" / "eng" / "lost.rc", &err), nullptr);
    EXPECT_NE(err.find("line 2: cannot read header \"ids.h\""), std::string::npos) << err;
}

// Needs the packs that the build puts under TARVELLO_BINARY_DIR. Equal counts together with a
// lookup of each English id catch both a missing and an extra resource.
TEST(LanguagePacks, SameIdsInEveryPack) {
    fs::path langdir = fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang";
    std::string err;
    auto eng = win::load_language_pack(langdir / "LNG_ENG.DLL", "ENG", &err);
    ASSERT_NE(eng, nullptr) << err;
    int packs = 0;
    for (const auto& entry : fs::directory_iterator(langdir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("LNG_", 0) != 0 || name == "LNG_ENG.DLL") continue;
        SCOPED_TRACE(name);
        ++packs;
        auto other = win::load_language_pack(entry.path(), name, &err);
        ASSERT_NE(other, nullptr) << err;
        const win::ResourceSet& a = eng->resources();
        const win::ResourceSet& b = other->resources();
        ASSERT_EQ(a.dialogs.size(), b.dialogs.size());
        for (const win::DialogTemplate& d : a.dialogs) {
            SCOPED_TRACE("dialog " + d.id.to_string());
            const win::DialogTemplate* t = b.dialog(d.id);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(d.controls.size(), t->controls.size());
            // Controls are compared by position, so a translation must keep their order. Captions
            // and coordinates may differ and are not compared.
            for (std::size_t i = 0; i < d.controls.size(); ++i) {
                EXPECT_EQ(d.controls[i].id, t->controls[i].id) << "control " << i;
                EXPECT_EQ(d.controls[i].class_name, t->controls[i].class_name) << "control " << i;
            }
        }
        ASSERT_EQ(a.menus.size(), b.menus.size());
        for (const win::MenuTemplate& m : a.menus)
            EXPECT_NE(b.menu(m.id), nullptr) << m.id.to_string();
        ASSERT_EQ(a.strings.size(), b.strings.size());
        for (const auto& [id, text] : a.strings)
            EXPECT_NE(b.string(id), nullptr) << id;
    }
    // Without this count the test would pass on a directory holding nothing but the English pack.
    EXPECT_GE(packs, 1);  // at least one translation ships
}

}  // namespace

namespace {

// The lookup ignores case, while name() gives the spelling used at registration. The buffer of 9
// bytes holds the eight letters of "Embedded" and the terminating zero exactly.
TEST(EmbeddedModules, RegisteredAtBuildTimeFoundByName) {
    const win::Module* m = win::Module::embedded("testembedded");  // any case
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, win::Module::embedded("TestEmbedded"));  // parsed once
    EXPECT_EQ(m->name(), "TestEmbedded");
    ASSERT_NE(m->dialog(459), nullptr);
    EXPECT_EQ(m->dialog(459)->caption, "Embedded");
    char buf[9];
    EXPECT_EQ(win::LoadString(m, 1005, buf, sizeof buf), 8);
    EXPECT_STREQ(buf, "Embedded");
    EXPECT_EQ(win::Module::embedded("NoSuchModule"), nullptr);
}

}  // namespace
