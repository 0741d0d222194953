// logbrowse: the print log browser on a log directory, as the administration
// program opens it.
//
//   logbrowse --log DIR      "Edit Log File" on DIR/RUNLOG and DIR/VARLOG
//
// It starts the table engine, runs the browser (which needs a display: run
// it as `xvfb-run -a logbrowse ...` on a machine without one) and stops the
// engine. Exit codes: 0 after the browser closed, 2 for bad arguments or no
// display, 1 when the engine does not start.
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/runlog/runlog.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int usage() {
    std::fputs(
        "usage: logbrowse --log DIR\n"
        "Shows the print log DIR/RUNLOG and its variables DIR/VARLOG in \"Edit Log File\".\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--log") != 0) return usage();
    if (!win::has_display()) {
        std::fputs("logbrowse: no display; start it as xvfb-run -a logbrowse --log DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir(argv[2]);
    if (engine::start("logbrowse", 2) != 0) {
        std::fputs("logbrowse: the table engine does not start\n", stderr);
        return 1;
    }
    _Browse_log_file((dir / "RUNLOG").c_str(), (dir / "VARLOG").c_str(), nullptr);
    engine::stop();
    return 0;
}
