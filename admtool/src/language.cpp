// The language dialog and the copy of a language file.
#include "language.h"

#include "messages.h"
#include "settings.h"

#include <tarvello/platform/lz/lz.h>
#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/respack.h>
#include <tarvello/platform/win/windir.h>

#include <filesystem>
#include <system_error>

namespace admtool {
namespace {

constexpr int kLanguageBoxId = 201;
constexpr int kCurrentTextId = 202;
constexpr int kChosenSize = 30;  // the box's text, at most 29 characters

}  // namespace

const Language* find_language(std::string_view name) {
    for (const Language& l : kLanguages)
        if (win::equal_ignoring_case(name, l.name)) return &l;
    return nullptr;
}

int CopyLanguageFile(const std::string& source, const std::string& target) {
    std::filesystem::path found = win::find_existing_file(source);
    if (found.empty()) return kSourceOpenFailed;
    // Only a readable language pack replaces the one the label application
    // loads: a damaged file would leave it without its dialogs.
    if (!win::load_language_pack(found)) return kCopyFailed;
    // An existing RESPACK.DLL written in another case is the one replaced.
    std::filesystem::path to = win::find_existing_file(target);
    if (to.empty()) to = target;
    return lz::copy_with_expansion(found.c_str(), to.c_str());
}

TLanguageDialog::TLanguageDialog(TWindowsObject* parent, int resource_id, TModule* module)
    : TMyDialog(parent, resource_id, module),
      language_box_(new TComboBox(this, kLanguageBoxId, 8, module)),
      current_text_(new TStatic(this, kCurrentTextId, 20, module)) {}

void TLanguageDialog::SetupWindow() {
    TMyDialog::SetupWindow();
    // The pack the program speaks is taken now: copying another one over
    // RESPACK.DLL changes the language only at the next start.
    language_module();
    system_dir_ = read_system_directory();
    current_ = current_language();
    current_text_->SetText(current_.c_str());
    for (const Language& l : kLanguages)
        if (!win::find_existing_file(table_path(system_dir_, l.file)).empty()) language_box_->AddString(l.name);
    // The current language is chosen at the start, so that OK alone changes nothing.
    const int current = language_box_->FindExactString(current_.c_str(), -1);
    language_box_->SetSelIndex(current >= 0 ? current : 0);
}

void TLanguageDialog::Ok(TMessage& msg) {
    char chosen[kChosenSize] = {};
    language_box_->GetText(chosen, sizeof chosen);
    const Language* language = find_language(chosen);
    if (!language || win::equal_ignoring_case(language->name, current_)) {
        TMyDialog::Ok(msg);
        return;
    }
    if (change_language(*language)) {
        win::MessageBox(HWindow, message_text(kMsgTakesEffectNextTime).c_str(), message_text(kMsgInformation).c_str(),
                        win::MB_OK | win::MB_ICONINFORMATION);
    } else {
        win::MessageBox(HWindow, message_text(kMsgLanguageDiscarded).c_str(), message_text(kMsgFileCopyError).c_str(),
                        win::MB_OK | win::MB_ICONSTOP);
    }
    TMyDialog::Ok(msg);
}

// The copy and the setting go together: when the setting cannot be written
// (KORVANE.INI not writable), the RESPACK.DLL that was there before is put
// back, so the label application and the setting keep agreeing.
bool TLanguageDialog::change_language(const Language& language) {
    namespace fs = std::filesystem;
    const std::string target = table_path(system_dir_, kRespackFile);
    fs::path previous = win::find_existing_file(target);
    fs::path kept;
    std::error_code ec;
    if (!previous.empty()) {
        kept = previous;
        kept += ".previous";
        if (!fs::copy_file(previous, kept, fs::copy_options::overwrite_existing, ec)) kept.clear();
    }
    bool changed = false;
    if (CopyLanguageFile(table_path(system_dir_, language.file), target) == kCopied) {
        changed = win::WritePrivateProfileString("INTERNATIONAL", "Language", language.name, kIniFile);
        if (!changed) {
            if (!kept.empty())
                fs::rename(kept, previous, ec);
            else if (previous.empty())
                fs::remove(target, ec);
        }
    }
    if (!kept.empty()) fs::remove(kept, ec);
    return changed;
}

}  // namespace admtool
