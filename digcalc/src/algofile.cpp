// Reading and writing the definitions file algo.def with the profile
// functions. Sections "ALGO0", "ALGO1", ... hold one algorithm each; the
// first section without a name ends the list.
#include "algolist.h"

#include <tarvello/platform/win/filewrite.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/windir.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace digcalc {
namespace {

std::string read_value(const char* section, const char* key, const std::string& file, int size = kValueSize) {
    std::string buf(static_cast<std::size_t>(size), '\0');
    win::GetPrivateProfileString(section, key, "", buf.data(), size, file.c_str());
    // The value is a zero-terminated text: a zero byte in the file ends it.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool equals_lowercased(std::string text, const char* word) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text == word;
}

// A text as a value line that reads back as the same text: a line break
// (which would end the entry) becomes a blank, and a text that the reader
// would change (blanks at either end are trimmed, a pair of enclosing quotes
// is removed) is written inside double quotes, which the reader removes.
std::string profile_value(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n') c = ' ';
    if (s.empty()) return s;
    constexpr std::string_view kBlanks = " \t\r\f\v";
    bool padded = kBlanks.find(s.front()) != std::string_view::npos || kBlanks.find(s.back()) != std::string_view::npos;
    bool quoted = s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
    return padded || quoted ? '"' + s + '"' : s;
}

}  // namespace

void LoadAlgos(tagAlgoList& list) {
    free_algos(list);
    const std::string& file = list.path;
    tagAlgoStr** tail = &list.first;
    for (int n = 0; n < kMaxAlgos; ++n) {
        char section[16];
        std::snprintf(section, sizeof section, "ALGO%d", n);
        std::string name = read_value(section, "Name", file);
        if (name.empty()) break;
        tagAlgoStr* a = make_algo(name.c_str(), read_value(section, "Description", file).c_str());
        a->Modulus = text_to_short(read_value(section, "Modulus", file).c_str());
        parse_weights(read_value(section, "Weights", file, kWeightsTextSize).c_str(), a->Weights);
        a->SumOfProducts = equals_lowercased(read_value(section, "Sum", file), "products") ? 1 : 0;
        a->Complemented = equals_lowercased(read_value(section, "Complements", file), "on") ? 1 : 0;
        *tail = a;
        tail = &a->Next;
        ++list.count;
    }
}

// The whole file is composed in memory and replaces the old one in one step
// (win::replace_file: a link is followed, the file keeps its permissions),
// so that a crash leaves the old or the new definitions and a long list does
// not cost one rewrite per value. The text is what the profile functions
// read: "[section]" lines and "key=value" lines.
void SaveAlgos(const tagAlgoList& list) {
    std::string text = "[Version]\nVer=0.1\n";
    int n = 0;
    for (const tagAlgoStr* a = list.first; a; a = a->Next, ++n) {
        text += "[ALGO" + std::to_string(n) + "]\n";
        text += "Name=" + profile_value(a->Name) + "\n";
        text += "Description=" + profile_value(a->Description) + "\n";
        text += "Modulus=" + std::to_string(a->Modulus) + "\n";
        text += "Weights=" + format_weights(a->Weights, 31) + "\n";
        text += std::string("Sum=") + (a->SumOfProducts == 1 ? "Products" : "Digits") + "\n";
        text += std::string("Complements=") + (a->Complemented == 1 ? "ON" : "OFF") + "\n";
    }
    std::filesystem::path path = win::find_existing_file(list.path);
    if (path.empty()) path = list.path;
    win::replace_file(path, text);  // failures are not reported; the old file stays
}

}  // namespace digcalc
