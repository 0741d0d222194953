// A program of its own for the tests with several processes: waits until
// its standard input closes (so that all start at the same instant), then
//   probe login DIR NAME PASSWORD          logs in through the dialog, prints the result
//   probe save  DIR NAME PASSWORD LINE     saves a user through the users dialog
// The dialogs run offscreen through the modal hook.
#include <tarvello/login/login.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/qtapp.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string mode = argv[1];
    win::ensure_application();
    char c;
    while (::read(0, &c, 1) > 0) {}
    int result = 0;
    if (mode == "login") {
        owl::ScopedModalHook hook([&](TDialog& d) {
            owl::type_text(d, 103, argv[3]);
            owl::type_text(d, 104, argv[4]);
            owl::click(d, IDOK);
        });
        char name[20];
        result = _DLLLogin(nullptr, name, argv[2], 0);
    } else if (mode == "save" && argc >= 6) {
        owl::ScopedModalHook hook([&](TDialog& d) {
            owl::type_text(d, 103, argv[3]);
            owl::type_text(d, 104, argv[4]);
            owl::choose_line(d, 102, std::atoi(argv[5]));
            owl::click(d, IDOK);
        });
        result = _UserSetup(nullptr, argv[2]);
    } else {
        return 2;
    }
    std::printf("%d\n", result);
    return 0;
}
