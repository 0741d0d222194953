// tarvello-icon-png: writes the program's icon as PNG files for the
// desktop's icon theme (a build step).
//
//   tarvello-icon-png DIR SIZE...     writes DIR/SIZExSIZE.png for each size
#include "icon.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarvello-icon-png DIR SIZE...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (!end || *end || size < 8 || size > 1024) {
            std::fprintf(stderr, "tarvello-icon-png: not a size: %s\n", argv[i]);
            return 2;
        }
        const std::string file =
            std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + ".png";
        if (!admtool::draw_program_icon(int(size)).save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "tarvello-icon-png: %s cannot be written\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
