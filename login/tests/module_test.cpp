// The module object and where the login dialog comes from: LOGIN takes
// dialog 442 from RESPACK when asked to, LOGINX never.
#include "fixture.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/win/module.h>

namespace login_test {
namespace {

using LoginModule = LoginTest;

// The buffer starts zeroed, so if LoadString writes nothing the result is an empty string and the
// comparison fails cleanly.
std::string text_of(TModule* module, unsigned id) {
    char buf[128] = {};
    module->LoadString(id, buf, sizeof buf);
    return buf;
}

TEST_F(LoginModule, OwnModuleHoldsTheDialogsAndLevelNames) {
    TModule* module = _GetLoginModule();
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->GetName(), "Login");
    EXPECT_EQ(module->Status, 0);
    // A second call must hand back the same object, not a new module per call.
    EXPECT_EQ(_GetLoginModule(), module);
    for (const char* name : {"USERS_DLG", "LOG_SETUP"})
        EXPECT_NE(module->Dialog(name), nullptr) << name;
    EXPECT_NE(module->Dialog(442), nullptr);
    // From 310 on, the ids equal 300 plus a level the login tests use: 10 gives 310, 100 gives
    // 400.
    const std::pair<unsigned, const char*> names[] = {
        {300, "Wrong login"},           {301, "No Access"},  {310, "View Only"}, {320, "Production"}, {330, "Design"},
        {340, "Design and production"}, {400, "Supervision"}};
    for (const auto& [id, text] : names)
        EXPECT_EQ(text_of(module, id), text) << id;
}

// The caption of the login dialog that _DLLLogin shows with choice.
std::string caption_of_login(const fs::path& dir, int choice) {
    std::string caption;
    // The caption has to be read before the click, which ends the dialog. Cancelling yields -1
    // before a table is opened, so dir may be empty.
    owl::ScopedModalHook hook([&](TDialog& d) {
        char title[128] = {};
        GetWindowText(d.HWindow, title, sizeof title);
        caption = title;
        owl::click(d, IDCANCEL);
    });
    // A cancel zeroes 20 bytes of the name, so the buffer must not be shorter.
    char name[20];
    EXPECT_EQ(_DLLLogin(nullptr, name, dir.c_str(), choice), -1);
    return caption;
}

TEST_F(LoginModule, LoginDialogFromTheLanguagePack) {
    // No RESPACK.DLL: the own dialog in every case.
    EXPECT_EQ(caption_of_login(dir_, 1), "Tarvello Login");
    fs::copy_file(fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang" / "LNG_GER.DLL",
                  root_ / "system" / "RESPACK.DLL");
    // Without this, the state left by the login above, when no pack existed, could hide the file
    // just copied.
    win::respack_unload();
    EXPECT_EQ(caption_of_login(dir_, 0), "Tarvello Login");
#ifdef LOGIN_X_VARIANT
    EXPECT_EQ(caption_of_login(dir_, 1), "Tarvello Login");
#else
    // Only the pack has a German caption, so this text shows which dialog ran.
    EXPECT_EQ(caption_of_login(dir_, 1), "Tarvello Anmeldung");
#endif
}

// Both language packs hold dialog 442 with the same controls.
TEST_F(LoginModule, LanguagePacksHoldTheLoginDialog) {
    for (const char* pack : {"LNG_ENG.DLL", "LNG_GER.DLL"}) {
        auto module = win::load_language_pack(fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang" / pack);
        ASSERT_NE(module, nullptr) << pack;
        const win::DialogTemplate* dialog = module->dialog(442);
        ASSERT_NE(dialog, nullptr) << pack;
        std::vector<int> ids;
        for (const auto& c : dialog->controls)
            if (c.id > 0) ids.push_back(c.id);
        // The comparison includes the order of the controls; 103 and 104 take the name and
        // password, 1 and 2 are IDOK and IDCANCEL.
        EXPECT_EQ(ids, (std::vector<int>{103, 104, 102, 1, 2, 998})) << pack;
    }
}

}  // namespace
}  // namespace login_test
