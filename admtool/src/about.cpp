// The About box.
#include "about.h"

#include "messages.h"

#include <tarvello/platform/win/msgbox.h>

namespace admtool {

std::string AboutText() {
  return MessageText(kMsgMainCaption) + " (admtool)\nVersion " ADMTOOL_VERSION
         "\n\nUsers, print log and language of the Tarvello label application.";
}

void ShowAbout(HWND owner) {
  std::string caption = "About " + MessageText(kMsgMainCaption);
  win::MessageBox(owner, AboutText().c_str(), caption.c_str(), win::MB_OK | win::MB_ICONINFORMATION);
}

}  // namespace admtool
