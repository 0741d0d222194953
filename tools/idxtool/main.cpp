// idxtool: shows, walks, searches, checks and builds dBASE-family index
// files. Each format is a separate IndexFormat (format.h).

#include "format.h"

#include <tarvello/idxkit/file.h>

#include "../common/cli_number.h"

#include <tarvello/recsrc/codepage.h>

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

const char usage[] =
    "usage: idxtool COMMAND FILE [options]\n"
    "  info  FILE                       header fields\n"
    "  walk  FILE [--dbf DATA --field NAME]\n"
    "                                   record number and key of every entry in key order;\n"
    "                                   with a data file, also check each key against its record\n"
    "  seek  FILE KEY [--dbf DATA --field NAME]\n"
    "                                   where KEY leads (exit 1 when not found); numeric and\n"
    "                                   date keys take a number or a date (CCYYMMDD): an MDX\n"
    "                                   tag tells by its type, NDX and NTX by the field NAME\n"
    "                                   (an NDX of numbers takes a number without it)\n"
    "  check FILE [--dbf DATA --field NAME]\n"
    "                                   check the whole tree (exit 0 sound, 1 with the first fault);\n"
    "                                   with a data file, also compare the entries with the records\n"
    "  build FILE --dbf DATA --field NAME [--unique]\n"
    "                                   create the index over NAME (or NAME+NAME) of every record;\n"
    "                                   one numeric or date field gives keys of numbers or dates\n"
    "options:\n"
    "  --tag NAME      the tag of a file with several tags\n"
    "  --format NAME   the file's format when its extension does not tell\n"
    "  --codepage N    walk prints keys in UTF-8 from code page N (437, 850, 852,\n"
    "                  1252, ...); with --dbf from the data file's code page\n"
    "                  (its header, else KORVANE.INI [dBASE] CodePage, 437);\n"
    "                  seek takes its KEY in UTF-8 and seeks it in code page N\n"
    "  --help          this text\n";

}  // namespace

// The list is a local static, so it is built on the first call. Registrations run while globals
// are being set up, in an order that is not fixed between source files; a global vector might not
// exist yet when the first one appends to it.
std::vector<std::unique_ptr<IndexFormat>>& index_formats() {
    static std::vector<std::unique_ptr<IndexFormat>> formats;
    return formats;
}

// The backslash is escaped as well, so the output can be read only one way: the four characters
// \x41 in a key come out as \x5cx41, while \x01 stands for a single byte.
std::string printable_key(const char* bytes, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // Without this cast a byte such as 0xE9 would be negative where char is signed, and would
        // print as a long run of f digits.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

bool has_extension(const std::string& path, const char* ext) {
    std::size_t n = std::strlen(ext);
    // The path must be longer than the extension, so a file called just ".ndx" does not match. The
    // test also keeps the subtraction behind it from wrapping on a short path.
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ToolOptions o;
    std::string format_name;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                std::cerr << "idxtool: " << a << " needs a value\n";
                std::exit(2);
            }
            into = args[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << usage;
            return 0;
        } else if (a == "--dbf") {
            value(o.dbf);
        } else if (a == "--field") {
            value(o.field);
        } else if (a == "--tag") {
            value(o.tag);
        } else if (a == "--format") {
            value(format_name);
        } else if (a == "--codepage") {
            std::string text;
            value(text);
            if (!tools::parse_number(text, 0, 65535, o.codepage) || !recsrc::CodePageKnown(o.codepage)) {
                std::cerr << "idxtool: --codepage needs a known code page number, not '" << text << "'\n";
                return 2;
            }
        } else if (a == "--unique") {
            o.unique = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::cerr << "idxtool: unknown option " << a << "\n" << usage;
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() < 2) {
        std::cerr << usage;
        return 2;
    }
    const std::string& command = positional[0];
    const std::string& path = positional[1];
    IndexFormat* format = nullptr;
    for (auto& f : index_formats())
        if (format_name.empty() ? f->claims(path) : strcasecmp(format_name.c_str(), f->name()) == 0) format = f.get();
    if (!format) {
        std::cerr << "idxtool: " << path << ": no index format for this file (use --format)\n";
        return 2;
    }
    // A change that a program left half made is taken back (from the journal
    // beside the file) before any command reads the file: the checker reads
    // it on a path of its own.
    {
        File file;
        if (file.assign(path.c_str()) == 0 && file.open() == 0) file.close();
    }
    if (command == "info") return format->info(path, o, std::cout, std::cerr);
    if (command == "walk") return format->walk(path, o, std::cout, std::cerr);
    if (command == "check") return format->check(path, o, std::cout, std::cerr);
    if (command == "build") {
        if (o.dbf.empty() || o.field.empty()) {
            std::cerr << "idxtool: build needs --dbf and --field\n";
            return 2;
        }
        return format->build(path, o, std::cout, std::cerr);
    }
    if (command == "seek") {
        if (positional.size() < 3) {
            std::cerr << "idxtool: seek needs a KEY\n";
            return 2;
        }
        // A key typed in UTF-8 is sought in the index's code page.
        std::string key = positional[2];
        if (o.codepage >= 0 && !recsrc::Utf8ToCodePage(o.codepage, positional[2], key)) {
            std::cerr << "idxtool: the key cannot be written in code page " << o.codepage << "\n";
            return 2;
        }
        return format->seek(path, key, o, std::cout, std::cerr);
    }
    std::cerr << "idxtool: unknown command " << command << "\n" << usage;
    return 2;
}
