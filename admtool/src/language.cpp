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

namespace admtool {
namespace {

constexpr int kLanguageBoxId = 201;
constexpr int kCurrentTextId = 202;
constexpr int kChosenSize = 30;  // the box's text, at most 29 characters
constexpr const char* kIniNotWritten = "The language file was copied, but KORVANE.INI could not be written.";

}  // namespace

const Language* FindLanguage(std::string_view name) {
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
  system_dir_ = ReadSystemDirectory();
  current_ = CurrentLanguage();
  current_text_->SetText(current_.c_str());
  for (const Language& l : kLanguages)
    if (!win::find_existing_file(TablePath(system_dir_, l.file)).empty()) language_box_->AddString(l.name);
  language_box_->SetSelIndex(0);
}

void TLanguageDialog::Ok(TMessage& msg) {
  char chosen[kChosenSize] = {};
  language_box_->GetText(chosen, sizeof chosen);
  const Language* language = FindLanguage(chosen);
  if (!language || win::equal_ignoring_case(language->name, current_)) {
    TMyDialog::Ok(msg);
    return;
  }
  int result = CopyLanguageFile(TablePath(system_dir_, language->file), TablePath(system_dir_, kRespackFile));
  if (result != kCopied) {
    win::MessageBox(HWindow, MessageText(kMsgLanguageDiscarded).c_str(), MessageText(kMsgFileCopyError).c_str(),
                    win::MB_OK | win::MB_ICONSTOP);
  } else if (!win::WritePrivateProfileString("INTERNATIONAL", "Language", language->name, kIniFile)) {
    // RESPACK.DLL holds the new language but the setting could not be
    // written: say so instead of announcing the change.
    win::MessageBox(HWindow, kIniNotWritten, MessageText(kMsgError).c_str(), win::MB_OK | win::MB_ICONSTOP);
  } else {
    win::MessageBox(HWindow, MessageText(kMsgTakesEffectNextTime).c_str(), MessageText(kMsgInformation).c_str(),
                    win::MB_OK | win::MB_ICONEXCLAMATION);
  }
  TMyDialog::Ok(msg);
}

}  // namespace admtool
