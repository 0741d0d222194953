// Opens and closes one table again and again, for tests that watch what an
// open costs from outside (its exchanges with the server under strace):
//
//   open_loop TABLE COUNT      exit status 0 when every open and close worked
#include <cstdio>
#include <cstdlib>

#include <tarvello/platform/engine/engine.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: open_loop TABLE COUNT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    if (engine::start("open_loop", 2)) return 1;
    for (int i = 0; i < count; ++i) {
        engine::TableHandle t = 0;
        if (int rc = engine::open_table(argv[1], &t, 0, 1)) {
            std::fprintf(stderr, "open_loop: open %d: %d\n", i, rc);
            return 1;
        }
        if (engine::close_table(t)) return 1;
    }
    return engine::stop() == 0 ? 0 : 1;
}
