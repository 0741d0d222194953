// The language of the label application: the language dialog (444) and
// the copy of a language file over RESPACK.DLL.
//
// Each language has a file in the system directory (LNG_ENG.DLL, ...);
// choosing one copies it over RESPACK.DLL there and records its name as
// INTERNATIONAL/Language of KORVANE.INI. The label application reads the
// new pack when it next starts.
#pragma once

#include <tarvello/digcalc/mydialog.h>

#include <string>
#include <string_view>

class TComboBox;
class TStatic;

namespace admtool {

struct Language {
    const char* name;  // as shown and stored
    const char* file;  // in the system directory
};

// The languages, in the order in which their files are looked for.
inline constexpr Language kLanguages[] = {
    {"English", "LNG_ENG.DLL"},       {"German", "LNG_GER.DLL"},  {"Slovene (nw)", "LNG_SLNW.DLL"},
    {"Slovene (ew)", "LNG_SLEW.DLL"}, {"Italian", "LNG_ITA.DLL"}, {"Danish", "LNG_DAN.DLL"},
    {"Finnish", "LNG_FIN.DLL"},       {"Spanish", "LNG_SPA.DLL"}, {"Portuguese", "LNG_POR.DLL"},
    {"French", "LNG_FRA.DLL"},        {"Swedish", "LNG_SWE.DLL"},
};

inline constexpr const char* kRespackFile = "RESPACK.DLL";
inline constexpr int kLanguageDialogId = 444;

// The language of that name, ignoring case; nullptr when none.
const Language* find_language(std::string_view name);

// Results of CopyLanguageFile.
inline constexpr int kCopied = 0;
inline constexpr int kSourceOpenFailed = 1;
inline constexpr int kTargetCreateFailed = 2;
inline constexpr int kCopyFailed = 3;

// Copies the language file source over target, expanding it when it is
// gzip-compressed. The source is found ignoring the case of its name. A
// source that is not a language pack (truncated, damaged, another kind of
// file) is not copied: kCopyFailed. The copy goes to a temporary file that
// replaces target only when complete, so on any failure target stays as it
// was.
int CopyLanguageFile(const std::string& source, const std::string& target);

class TLanguageDialog : public TMyDialog {
public:
    // The program's own resources hold the template; parent is the main window.
    TLanguageDialog(TWindowsObject* parent, int resource_id, TModule* module);

    void SetupWindow() override;
    void Ok(TMessage& msg) override;

private:
    // Copies the language's file over RESPACK.DLL and records it; false
    // (with RESPACK.DLL and the setting as they were) when either fails.
    bool change_language(const Language& language);

    TComboBox* language_box_;  // 201: the languages whose file is present
    TStatic* current_text_;    // 202: the current language
    std::string current_;      // as read from KORVANE.INI
    std::string system_dir_;
};

}  // namespace admtool
