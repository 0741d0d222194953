// LoadMessageText and the built-in texts.
#include "messages.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/win/windir.h>

#include <cstring>
#include <vector>

namespace admtool {
namespace {

const char* built_in_text(unsigned id) {
    switch (id) {
        case 0:
            return "Error";
        case 1:
            return "Error opening file!";
        case 2:
            return "Error creating file!";
        case 3:
            return "Error copying file!";
        default:
            return "Unknown message";
    }
}

// Copies text into buf, at most size - 1 bytes, never ending inside a
// UTF-8 sequence.
void copy_cut(char* buf, const char* text, int size) {
    const std::size_t n = win::utf8_cut(text, static_cast<std::size_t>(size - 1));
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

int size_of(unsigned id) {
    switch (id) {
        case kMsgAccessDenied:
            return kAccessDeniedSize;
        case kMsgWrongLogin:
        case kMsgLoggedInAs:
        case kMsgSystemDirectory:
        case kMsgLogDirectory:
            return kWrongLoginSize;
        case kMsgEngineInitError:  // 55 characters: a 30-byte buffer would cut it
        case kMsgLanguageDiscarded:
        case kMsgTakesEffectNextTime:
            return kLongTextSize;
        default:
            return kTextSize;
    }
}

}  // namespace

TModule* program_module() {
    // Created at the first call and never deleted, so the pointer stays valid for objects that are
    // destroyed late in the process.
    static TModule* module = new TModule(kResourceModuleName);
    return module;
}

TModule* language_module() {
    TModule* respack = GetRespackModule();
    return respack && respack->Resources() && respack->Resources()->menu("MAIN_MENU") ? respack : program_module();
}

int LoadMessageText(char* buf, unsigned id, int size, TModule* module) {
    if (!buf || size < 1) return -1;
    TModule* from = module ? module : language_module();
    const win::Module* resources = from->Resources();
    if (resources && id <= 0xFFFFu && resources->string(static_cast<std::uint16_t>(id))) {
        from->LoadString(id, buf, size);
        return 0;
    }
    copy_cut(buf, built_in_text(id), size);
    return -1;
}

std::string message_text(unsigned id) {
    std::vector<char> buf(static_cast<std::size_t>(size_of(id)));
    // The result can be ignored: the buffer has at least 30 bytes, so either the resource or a
    // built-in text is always written.
    LoadMessageText(buf.data(), id, static_cast<int>(buf.size()));
    return buf.data();
}

}  // namespace admtool
