// tarvello-rccheck FILE...: checks resource scripts (plain or gzip); prints
// each fault with its file and line on stderr. Exit 0 when all are valid.
//
// tarvello-rccheck --join OUTPUT FILE...: writes the scripts, each with the
// headers it includes in place of its #include lines and introduced by a
// comment naming it, one after the other into OUTPUT, and checks the
// result: a script that stands alone (embedded, or a language pack).
#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/resources.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int join(const char* output, int count, char** files) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", files[i]);
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::string inlined;
        win::ParseError error;
        if (!win::inline_resource_includes(text, win::headers_beside(files[i]), inlined, error)) {
            std::fprintf(stderr, "%s: %s\n", files[i], error.message.c_str());
            return 1;
        }
        all += "// ---- " + std::filesystem::path(files[i]).filename().string() + "\n" + inlined + "\n";
    }
    const std::string temporary = std::string(output) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(all.data(), static_cast<std::streamsize>(all.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
            return 1;
        }
    }
    std::string error;
    if (!win::Module::from_file("check", temporary, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", output, ec.message().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--join") return join(argv[2], argc - 3, argv + 3);
    if (argc < 2 || std::string(argv[1]) == "--join") {
        std::fprintf(stderr, "usage: tarvello-rccheck FILE...\n       tarvello-rccheck --join OUTPUT FILE...\n");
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
