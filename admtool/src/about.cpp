// The About box.
#include "about.h"

#include "messages.h"

#include <tarvello/platform/win/msgbox.h>

namespace admtool {

std::string about_text() {
    // ADMTOOL_VERSION must be a string literal macro: the compiler joins it with the literals on
    // both sides, and a std::string or a number there would not build.
    return message_text(kMsgMainCaption) + " (admtool)\nVersion " ADMTOOL_VERSION
                                           "\n\nUsers, print log and language of the Tarvello label application.";
}

void show_about(HWND owner) {
    std::string caption = "About " + message_text(kMsgMainCaption);
    win::MessageBox(owner, about_text().c_str(), caption.c_str(), win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace admtool
