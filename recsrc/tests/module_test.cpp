// Where the library's dialogs and strings come from.
#include <tarvello/platform/owl/module.h>
#include <tarvello/recsrc/zajem.h>

#include <tarvello/platform/win/respack.h>

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The buffer starts zeroed, so a null module or a LoadString that writes nothing gives an empty
// string. The language pack test relies on this to spot missing ids.
std::string text(TModule* module, unsigned id) {
    char buf[128] = {};
    if (module) module->LoadString(id, buf, sizeof buf);
    return buf;
}

}  // namespace

// _InitZajemModule chooses the module that _GetResModule hands out: 1 for the library's own
// resources, 0 for the pack, except in the X variant. The choice outlives a test, so this one
// expects the start value first and ends by going back to it.
TEST(ResModule, OwnResourcesOrRespack) {
    TModule* own = _GetResModule();  // the start value: own resources
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), "RecSrc");
    EXPECT_EQ(own->Status, 0);
    EXPECT_EQ(text(own, 1178), "Primary index");
    EXPECT_EQ(text(own, 1182), "Searching filter specified is not strict enough! Only first 100 records read!");
    for (const char* name : {"FIELDSDLG", "INDEXDLG", "PASSDLG"})
        EXPECT_NE(own->Dialog(name), nullptr) << name;
    EXPECT_NE(own->Dialog(459), nullptr);

    EXPECT_EQ(_InitZajemModule(0), 1);
#ifdef RECSRC_X_VARIANT
    EXPECT_EQ(_GetResModule(), own);
#else
    EXPECT_EQ(_GetResModule(), GetRespackModule());
#endif
    EXPECT_EQ(_InitZajemModule(1), 1);
    EXPECT_EQ(_GetResModule(), own);
}

// The library's public call gives the same texts as error_text for these codes.
TEST(ResModule, ErrorTexts) {
    EXPECT_STREQ(_ZajemErrMsg(97), "Key violation");
    EXPECT_STREQ(_ZajemErrMsg(1001), "Undefined errorcode");
    EXPECT_STREQ(_ZajemErrMsg(213), "Internal error no: 213");
}

TEST(ResModule, LanguagePackGivesTheSameResources) {
    // The German pack as RESPACK.DLL: after _InitZajemModule(0) the texts
    // and templates come from it (the X variant keeps its own).
    const fs::path pack = fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang" / "LNG_GER.DLL";
    ASSERT_TRUE(fs::exists(pack));
    const fs::path dir = test_support::make_temp_dir("recsrc-respack");
    ASSERT_FALSE(dir.empty());
    fs::copy_file(pack, dir / "RESPACK.DLL", fs::copy_options::overwrite_existing);
    ::setenv("TARVELLO_SYSDIR", dir.c_str(), 1);
    // Drops a pack loaded earlier in the process, so that the next call looks in the directory
    // just named.
    win::respack_unload();
    _InitZajemModule(0);
    TModule* module = _GetResModule();
#ifdef RECSRC_X_VARIANT
    EXPECT_EQ(text(module, 1178), "Primary index");
#else
    EXPECT_EQ(text(module, 1178), "Primärindex");
    EXPECT_EQ(text(module, 1005), "Warnung");
#endif
    for (const char* name : {"FIELDSDLG", "INDEXDLG", "PASSDLG"})
        EXPECT_NE(module->Dialog(name), nullptr) << name;
    EXPECT_NE(module->Dialog(459), nullptr);
    for (unsigned id : {1005u, 1178u, 1179u, 1180u, 1181u, 1182u})
        EXPECT_FALSE(text(module, id).empty()) << id;
    // Go back to the own resources before the pack is unloaded, so that _GetResModule no longer
    // hands out a module that is gone. The directory with the copied file is removed last.
    _InitZajemModule(1);
    ::unsetenv("TARVELLO_SYSDIR");
    win::respack_unload();
    test_support::remove_temp_dir(dir);
}
