// tarvello-rccheck FILE...: checks resource scripts (plain or gzip); prints
// each fault with its file and line on stderr. Exit 0 when all are valid.
#include <tarvello/platform/win/module.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvello-rccheck FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        if (!win::Module::from_file("check", argv[i], &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = 1;
        }
    }
    return status;
}
