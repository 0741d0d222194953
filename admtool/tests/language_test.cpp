// The language dialog (444) and the copy of a language file over
// RESPACK.DLL, on the shipped English and German packs.
#include "fixture.h"

#include "language.h"
#include "setupapp.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/respack.h>

#include <zlib.h>

#include <functional>

namespace admtool_test {
namespace {

using admtool::CopyLanguageFile;

const fs::path kPacks = fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang";

class LanguageTest : public AdmTest {
protected:
    void SetUp() override {
        AdmTest::SetUp();
        ini("PATH", "SYSTEM", sysdir_.c_str());
    }
    void install(const char* pack, const char* as) { fs::copy_file(kPacks / pack, sysdir_ / as); }
    fs::path respack() const { return sysdir_ / "RESPACK.DLL"; }

    // Runs the dialog with actions while it is open; returns its end code.
    int run_dialog(std::function<void(TDialog&)> actions) {
        owl::set_modal_hook([&](TDialog& d) {
            lines_ = owl::lines(d, 201);
            selected_ = owl::text(d, 201);
            current_ = owl::text(d, 202);
            actions(d);
        });
        TModule* module = admtool::program_module();
        return module->ExecDialog(new admtool::TLanguageDialog(nullptr, admtool::kLanguageDialogId, module));
    }
    // Chooses the language of line index and presses OK.
    int choose(int index) {
        return run_dialog([index](TDialog& d) {
            EXPECT_TRUE(owl::choose_line(d, 201, index));
            EXPECT_TRUE(owl::click(d, IDOK));
        });
    }

    std::vector<std::string> lines_;
    std::string selected_, current_;
};

TEST_F(LanguageTest, ListsThePresentLanguagesSortedAndSelectsTheCurrentOne) {
    install("LNG_GER.DLL", "LNG_GER.DLL");
    install("LNG_ENG.DLL", "lng_eng.dll");  // found ignoring case
    ini("INTERNATIONAL", "Language", "German");
    EXPECT_EQ(run_dialog([](TDialog& d) { owl::click(d, IDCANCEL); }), IDCANCEL);
    EXPECT_EQ(lines_, (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(selected_, "German") << "the current language";
    EXPECT_EQ(current_, "German");

    // Sorted by name, not in the order the files are looked for.
    write_file(sysdir_ / "LNG_SWE.DLL", "junk");  // listed: the file is there
    write_file(sysdir_ / "LNG_DAN.DLL", "junk");
    EXPECT_EQ(run_dialog([](TDialog& d) { owl::click(d, IDCANCEL); }), IDCANCEL);
    EXPECT_EQ(lines_, (std::vector<std::string>{"Danish", "English", "German", "Swedish"}));
    EXPECT_EQ(selected_, "German");
    // A current language without a file here: the first entry.
    ini("INTERNATIONAL", "Language", "Finnish");
    EXPECT_EQ(run_dialog([](TDialog& d) { owl::click(d, IDCANCEL); }), IDCANCEL);
    EXPECT_EQ(selected_, "Danish");
    EXPECT_FALSE(fs::exists(respack()));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LanguageTest, ChoosingAnotherLanguageCopiesItAndRecordsIt) {
    install("LNG_ENG.DLL", "LNG_ENG.DLL");
    install("LNG_GER.DLL", "LNG_GER.DLL");
    install("LNG_ENG.DLL", "RESPACK.DLL");
    EXPECT_EQ(choose(1), IDOK);
    EXPECT_EQ(current_, "English") << "the default when the setting is missing";
    EXPECT_EQ(read_file(respack()), read_file(kPacks / "LNG_GER.DLL"));
    EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "German");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Information");
    EXPECT_EQ(boxes_[0].text, "Changes will take effect when you load Tarvello next time");
    EXPECT_EQ(boxes_[0].flags & win::MB_ICONMASK, win::MB_ICONINFORMATION);
    EXPECT_NE(boxes_[0].parent, nullptr) << "owned by the dialog";
    // The label application now loads the German pack.
    auto pack = win::load_language_pack(respack());
    ASSERT_TRUE(pack);
    ASSERT_NE(pack->string(win::IDS_PACK_LANGUAGE), nullptr);
    EXPECT_EQ(*pack->string(win::IDS_PACK_LANGUAGE), "German");

    // A name longer than the box's text length.
    install("LNG_GER.DLL", "LNG_SLNW.DLL");
    boxes_.clear();
    EXPECT_EQ(choose(2), IDOK);
    EXPECT_EQ(current_, "German");
    EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "Slovene (nw)");
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(LanguageTest, TheCurrentLanguageInAnotherCaseCopiesNothing) {
    install("LNG_ENG.DLL", "LNG_ENG.DLL");
    install("LNG_GER.DLL", "LNG_GER.DLL");
    install("LNG_GER.DLL", "RESPACK.DLL");
    ini("INTERNATIONAL", "Language", "english");
    EXPECT_EQ(choose(0), IDOK);
    EXPECT_EQ(read_file(respack()), read_file(kPacks / "LNG_GER.DLL")) << "not copied";
    EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "english");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LanguageTest, NoLanguageFileLeavesTheBoxEmptyAndOkDoesNothing) {
    EXPECT_EQ(run_dialog([](TDialog& d) { owl::click(d, IDOK); }), IDOK);
    EXPECT_TRUE(lines_.empty());
    EXPECT_FALSE(fs::exists(respack()));
    EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "<missing>");
    EXPECT_TRUE(boxes_.empty());
}

// A language file that goes away after the dialog opened, or one that is
// not a language pack: the copy error, RESPACK.DLL and the setting stay.
TEST_F(LanguageTest, AFailedCopyKeepsRespackAndTheSetting) {
    const std::string pack = read_file(kPacks / "LNG_GER.DLL");
    struct Case {
        const char* name;
        std::function<void()> spoil;  // run while the dialog is open
    };
    const Case cases[] = {
        {"deleted after the dialog opened", [&] { fs::remove(sysdir_ / "LNG_GER.DLL"); }},
        {"not a resource pack",
         [&] {
             write_file(sysdir_ / "LNG_GER.DLL",
                        "\x7f"
                        "ELF binary, not a pack");
         }},
        {"truncated", [&] { write_file(sysdir_ / "LNG_GER.DLL", pack.substr(0, pack.size() / 2)); }},
        {"truncated gzip",
         [&] {
             std::string gz(compressBound(pack.size()) + 64, '\0');
             // a gzip stream cut in the middle
             z_stream z{};
             deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
             z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pack.data()));
             z.avail_in = static_cast<uInt>(pack.size());
             z.next_out = reinterpret_cast<Bytef*>(gz.data());
             z.avail_out = static_cast<uInt>(gz.size());
             deflate(&z, Z_FINISH);
             gz.resize(z.total_out / 2);
             deflateEnd(&z);
             write_file(sysdir_ / "LNG_GER.DLL", gz);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sysdir_ / "LNG_GER.DLL");
        fs::remove(sysdir_ / "LNG_ENG.DLL");
        fs::remove_all(respack());
        install("LNG_ENG.DLL", "LNG_ENG.DLL");
        install("LNG_GER.DLL", "LNG_GER.DLL");
        install("LNG_ENG.DLL", "RESPACK.DLL");
        ini("INTERNATIONAL", "Language", "English");
        boxes_.clear();
        EXPECT_EQ(run_dialog([&](TDialog& d) {
                      c.spoil();
                      EXPECT_TRUE(owl::choose_line(d, 201, 1));
                      EXPECT_TRUE(owl::click(d, IDOK));
                  }),
                  IDOK);
        EXPECT_EQ(read_file(respack()), read_file(kPacks / "LNG_ENG.DLL"));
        EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "English");
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, "File copy error");
        EXPECT_EQ(boxes_[0].text, "Language changes discarded");
        EXPECT_EQ(boxes_[0].flags & win::MB_ICONMASK, win::MB_ICONSTOP);
        for (const auto& e : fs::directory_iterator(sysdir_))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

// A system directory in which RESPACK.DLL cannot be replaced (here a
// directory stands in its place, which even the superuser cannot rename a
// file over), or one that does not exist: the copy error, nothing changed.
TEST_F(LanguageTest, ASystemDirectoryThatCannotBeWrittenChangesNothing) {
    install("LNG_ENG.DLL", "LNG_ENG.DLL");
    install("LNG_GER.DLL", "LNG_GER.DLL");
    fs::create_directories(respack() / "inside");
    ini("INTERNATIONAL", "Language", "English");
    EXPECT_EQ(choose(1), IDOK);
    EXPECT_TRUE(fs::is_directory(respack() / "inside"));
    EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "English");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Language changes discarded");

    boxes_.clear();
    ini("PATH", "SYSTEM", (root_ / "no such directory").c_str());
    EXPECT_EQ(run_dialog([](TDialog& d) { owl::click(d, IDOK); }), IDOK);
    EXPECT_TRUE(lines_.empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ini_value("INTERNATIONAL", "Language"), "English");
}

// KORVANE.INI cannot be written (a directory stands in its place, so the
// system directory is the working directory): the language change is
// undone and RESPACK.DLL is the one from before.
TEST_F(LanguageTest, ASettingThatCannotBeWrittenUndoesTheCopy) {
    fs::remove(windir_ / "KORVANE.INI");
    fs::create_directories(windir_ / "KORVANE.INI");
    for (const char* pack : {"LNG_ENG.DLL", "LNG_GER.DLL"})
        fs::copy_file(kPacks / pack, cwd_ / pack);
    fs::copy_file(kPacks / "LNG_ENG.DLL", cwd_ / "RESPACK.DLL");
    EXPECT_EQ(choose(1), IDOK);
    EXPECT_EQ(read_file(cwd_ / "RESPACK.DLL"), read_file(kPacks / "LNG_ENG.DLL"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Language changes discarded");
    // Without a RESPACK.DLL before, none is left behind.
    fs::remove(cwd_ / "RESPACK.DLL");
    boxes_.clear();
    EXPECT_EQ(choose(1), IDOK);
    EXPECT_FALSE(fs::exists(cwd_ / "RESPACK.DLL"));
    EXPECT_EQ(boxes_.size(), 1u);
    for (const auto& e : fs::directory_iterator(cwd_))
        EXPECT_EQ(e.path().filename().string().find("RESPACK.DLL."), std::string::npos) << e.path();
}

TEST_F(LanguageTest, CopyLanguageFileResults) {
    const std::string pack = read_file(kPacks / "LNG_GER.DLL");
    // A compressed pack is expanded.
    {
        gzFile gz = gzopen((sysdir_ / "LNG_GER.DLL").c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        gzwrite(gz, pack.data(), static_cast<unsigned>(pack.size()));
        gzclose(gz);
    }
    EXPECT_EQ(CopyLanguageFile((sysdir_ / "lng_ger.dll").string(), respack().string()), admtool::kCopied);
    EXPECT_EQ(read_file(respack()), pack);
    EXPECT_EQ(CopyLanguageFile((sysdir_ / "LNG_FRA.DLL").string(), respack().string()), admtool::kSourceOpenFailed);
    EXPECT_EQ(CopyLanguageFile((sysdir_ / "LNG_GER.DLL").string(), (root_ / "missing" / "RESPACK.DLL").string()),
              admtool::kTargetCreateFailed);
    EXPECT_EQ(read_file(respack()), pack);
}

TEST_F(LanguageTest, FindLanguageIgnoresCase) {
    EXPECT_STREQ(admtool::find_language("sLOVENE (EW)")->file, "LNG_SLEW.DLL");
    EXPECT_STREQ(admtool::find_language("german")->file, "LNG_GER.DLL");
    EXPECT_EQ(admtool::find_language("Klingon"), nullptr);
    EXPECT_EQ(admtool::find_language(""), nullptr);
}

}  // namespace
}  // namespace admtool_test
