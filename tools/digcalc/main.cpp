// digcalc: lists the check-digit algorithms of an algo.def, computes a check
// digit, or opens the algorithm list dialog.
//
// Exit codes: 0 done; 1 the dialog cannot be shown (no display); 2 bad
// arguments or an unknown algorithm name.
#include <tarvello/digcalc/digcalc.h>
#include <tarvello/platform/win/qtapp.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The first free word on the command line selects list, calc or edit, after an optional leading
// directory has been taken off. Each command checks its argument count before it calls
// _InitDigCalcModule, then works with algorithm indexes, and calls _CleanUpDigCalcModule before it
// returns. Results go to standard output and complaints to standard error, so a script can read
// the one without the other.
const char kUsage[] =
    "Usage: digcalc [--dir DIR] list\n"
    "       digcalc [--dir DIR] calc NAME TEXT\n"
    "       digcalc [--dir DIR] edit\n"
    "\n"
    "Check digits with the algorithms defined in DIR/algo.def (DIR defaults to\n"
    "the current directory).\n"
    "\n"
    "  list            print index, name and description of every algorithm\n"
    "  calc NAME TEXT  print the check digit of TEXT with the algorithm NAME\n"
    "                  (names match exactly, case counts)\n"
    "  edit            open the algorithm list to add, edit and delete\n"
    "                  algorithms; on OK prints the selected index and name\n"
    "  --help          show this text\n";

// Hands back the exit code, so main can write "return fail(...)". It does not clean up the module:
// a caller that has loaded it must do that first, as calc does.
int fail(const std::string& message) {
    std::fprintf(stderr, "digcalc: %s (try digcalc --help)\n", message.c_str());
    return 2;
}

// The buffer is zeroed and one byte longer than the length passed, so a name that fills all 80
// bytes still ends in a zero.
std::string algo_name(int index) {
    char buf[81] = {};
    _GetAlgoName(index, buf, 80);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string dir = ".";
    std::size_t at = 0;
    // Help wins wherever it stands, even in the place of NAME or TEXT, and before a wrong command
    // is noticed.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (at < args.size() && args[at] == "--dir") {
        if (at + 1 >= args.size()) return fail("--dir needs a directory");
        dir = args[at + 1];
        at += 2;
    } else if (at < args.size() && args[at].rfind("--dir=", 0) == 0) {
        // The prefix is six characters long: "--dir=data" leaves "data".
        dir = args[at].substr(6);
        at += 1;
    }
    if (at >= args.size()) return fail("no command given");
    const std::string command = args[at++];
    // Counts the words behind the command: for "calc A 12", at is now 1 and rest is 2.
    const std::size_t rest = args.size() - at;

    if (command == "list") {
        if (rest != 0) return fail("list takes no arguments");
        _InitDigCalcModule(dir.c_str(), 1);
        for (int i = 0; i < _GetNumAlgo(); ++i) {
            char description[81] = {};
            _GetAlgoDescription(i, description, 80);
            std::printf("%d\t%s\t%s\n", i, algo_name(i).c_str(), description);
        }
        _CleanUpDigCalcModule();
        return 0;
    }
    if (command == "calc") {
        if (rest != 2) return fail("calc needs NAME and TEXT");
        _InitDigCalcModule(dir.c_str(), 1);
        int index = _GetAlgoID(args[at].c_str());
        if (index < 0) {
            _CleanUpDigCalcModule();
            return fail("no algorithm named \"" + args[at] + "\" in " + dir + "/algo.def");
        }
        char out[16] = {};
        _CalcCD(index, args[at + 1].c_str(), out);
        std::printf("%s\n", out);
        _CleanUpDigCalcModule();
        return 0;
    }
    if (command == "edit") {
        if (rest != 0) return fail("edit takes no arguments");
        // Asked before the module is loaded, so this exit has nothing to clean up.
        if (!win::interactive()) {
            std::fprintf(stderr,
                         "digcalc: no display to show the algorithm list on; start it under an X server, "
                         "for example: xvfb-run -a digcalc edit\n");
            return 1;
        }
        _InitDigCalcModule(dir.c_str(), 1);
        int index = _ManipulateUserAlgos(nullptr);
        // A negative index prints nothing and still ends with 0. The name is fetched while the
        // module is loaded.
        if (index >= 0) std::printf("%d\t%s\n", index, algo_name(index).c_str());
        _CleanUpDigCalcModule();
        return 0;
    }
    return fail("unknown command \"" + command + "\"");
}
