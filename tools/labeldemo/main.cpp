// labeldemo: the label application's side of the system, for people and
// scripts. It reads label data through TZajem:
//
//   labeldemo read   --kind ndx|mdx|ntx|dbf|table --file DATA [--index INDEX|TAG]
//                    [--password-stdin] [--field F --search VALUE [--prefix]]
//                    [--codepage N]
//   labeldemo fields --kind ... --file DATA [--index INDEX|TAG] [--password-stdin]
//   labeldemo print  --log DIR --user U --label L --qty N [--var ...]   (print.cpp)
//
// read prints the names line and one value line per record (tab-separated,
// as Get_Field_Data gives them) in the chosen order, or the records found
// by the search; fields prints each field's name, type and display width.
// Texts are UTF-8, search values too; a dBASE file's text is converted from
// its code page (its language driver byte, the setting, or --codepage N).
// The password of a protected engine table is read as one line from
// standard input (never from the command line, where others could see it).
// A failure prints the text of its code and exits with 1, and so does a
// record that the data file does not hold; bad usage exits with 2.
#include "print.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

#include "../common/cli_number.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kLineSize = 65536;
constexpr int kMaxFound = 100000;

void usage(FILE* to) {
    std::fputs(
        "usage: labeldemo read   --kind ndx|mdx|ntx|dbf|table --file DATA [--index INDEX|TAG]\n"
        "                        [--password-stdin] [--field F --search VALUE [--prefix]]\n"
        "                        [--codepage N]\n"
        "       labeldemo fields --kind ndx|mdx|ntx|dbf|table --file DATA [--index INDEX|TAG]\n"
        "                        [--password-stdin]\n"
        "       labeldemo print  --log DIR --user U --label L --qty N\n"
        "                        [--var NAME:TYPE:VALUE:FLAG:STEP:COUNT[:sel] ...]\n"
        "\n"
        "read    prints the field names and the records (tab-separated) in record\n"
        "        order or index order, or the records whose field F equals VALUE\n"
        "        (begins with it, with --prefix; \"*\" matches every record)\n"
        "fields  prints each displayable field: name, type and display width\n"
        "print   records a printed job in DIR/RUNLOG when \"State\" of [LogFile] in\n"
        "        KORVANE.INI is On, and its variables in DIR/VARLOG as \"Variable\n"
        "        Trace Mode\" says (0 none, 1 all, 2 those ending in :sel); prints\n"
        "        the job's Id, or that the log is off\n"
        "\n"
        "kinds: ndx, ntx  dBASE data file with an optional NDX / NTX index file\n"
        "       mdx       dBASE data file with an optional tag of its production index\n"
        "       dbf       dBASE data file in record order\n"
        "       table     table of the engine (DATA without extension); --index is\n"
        "                 the index number (0 primary order)\n"
        "\n"
        "Texts are printed in UTF-8 and VALUE is taken in UTF-8. The text of a dBASE\n"
        "file is in the code page its header names (for none, KORVANE.INI [dBASE]\n"
        "CodePage, default 437); --codepage N reads it in code page N instead\n"
        "(437, 850, 852, 1252, ...; 0 prints the bytes as stored).\n"
        "\n"
        "--password-stdin reads the password of a protected table as one line from\n"
        "standard input. Exit status: 0 done, 1 the open or the search failed (the\n"
        "text of its code on standard error), 2 wrong usage.\n",
        to);
}

int fail(int code) {
    std::fprintf(stderr, "labeldemo: %s (code %d)\n", _ZajemErrMsg(code), code);
    return 1;
}

struct Options {
    std::string command, kind, file, index, password, field, search;
    bool prefix = false, has_index = false, has_search = false;
    int code_page = -1;  // -1: the file's own
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& to) {
            if (i + 1 >= argc) return false;
            to = argv[++i];
            return true;
        };
        if (a == "--kind") {
            if (!value(o.kind)) return false;
        } else if (a == "--file") {
            if (!value(o.file)) return false;
        } else if (a == "--index") {
            if (!value(o.index)) return false;
            o.has_index = true;
        } else if (a == "--password-stdin") {
            char line[256] = {};
            if (std::fgets(line, sizeof line, stdin)) line[std::strcspn(line, "\r\n")] = 0;
            o.password = line;
        } else if (a == "--field") {
            if (!value(o.field)) return false;
        } else if (a == "--search") {
            if (!value(o.search)) return false;
            o.has_search = true;
        } else if (a == "--prefix") {
            o.prefix = true;
        } else if (a == "--codepage") {
            std::string text;
            if (!value(text)) return false;
            if (!tools::parse_number(text, 0, 65535, o.code_page)) {
                std::fprintf(stderr, "labeldemo: --codepage needs a code page number, not '%s'\n", text.c_str());
                std::exit(2);
            }
        } else {
            return false;
        }
    }
    return (o.command == "read" || o.command == "fields") && !o.kind.empty() && !o.file.empty() &&
           (o.has_search == !o.field.empty()) && (o.command == "read" || !o.has_search);
}

void print_line(TZajem& z, bool names) {
    std::vector<char> line(kLineSize);
    z.Get_Field_Data(line.data(), kLineSize, names ? 1 : 0);
    std::printf("%s\n", line.data());
}

// A dBASE record that the data file does not hold (a header that claims
// more records than the file has, an index of another file) ends the output
// with an error instead of a line of empty values for each missing record.
bool readable(TZajem& z) {
    if (z.Kind == KindParadox || z.FieldCount < 1) return true;
    char name[16] = {}, value[300];
    return z.FieldName(1, sizeof name, name) == 0 && z.Get_Rec_Field(name, sizeof value, value, -1) == 0;
}

int not_in_file(TZajem& z) {
    std::fflush(stdout);  // the lines before it come first
    std::fprintf(stderr, "labeldemo: record %ld is not in the data file\n", z.GetRecNum());
    return 1;
}

int read(TZajem& z, const Options& o) {
    print_line(z, true);
    if (!o.has_search) {
        // An empty table: an engine table answers the move to its last record
        // with an error; a dBASE file without records stands on record 0 after
        // it (and on a record 1 that is not there after Get_First_Rec).
        if (z.Get_Last_Rec() != 0 || z.GetRecNum() < 1 || z.Get_First_Rec() != 0) return 0;
        do {
            if (!readable(z)) return not_in_file(z);
            print_line(z, false);
        } while (z.Get_Next_Rec() == 0);
        return 0;
    }
    std::vector<long> found(kMaxFound);
    std::vector<char> value(o.search.begin(), o.search.end());
    value.push_back(0);
    int n = o.prefix ? z.ExtSearch_Rec_Part(o.field.c_str(), value.data(), found.data(), kMaxFound, nullptr, 0, 0)
                     : z.ExtSearch_Rec(o.field.c_str(), value.data(), found.data(), kMaxFound, nullptr, 0, 0);
    if (n == ErrKindUnsupported) return fail(n);
    if (n > kMaxFound) n = kMaxFound;
    for (int i = 0; i < n; ++i) {
        int r = z.Get_N_Rec(found[static_cast<std::size_t>(i)]);
        if (r != 0) return fail(r);
        if (!readable(z)) return not_in_file(z);
        print_line(z, false);
    }
    return 0;
}

int fields(TZajem& z) {
    std::vector<int> widths(1024);
    int count = z.Get_Field_Lens(widths.data(), static_cast<int>(widths.size()));
    int k = 0;
    for (int f = 1;; ++f) {
        char name[64] = {}, type[16] = {};
        if (z.FieldName(f, sizeof name, name) != 0 || z.FieldType(f, sizeof type, type) != 0) break;
        bool shown = z.Kind == KindParadox ? std::strchr("AN$SD", type[0]) != nullptr : type[0] != 'M';
        if (shown && k < count)
            std::printf("%s\t%s\t%d\n", name, type, widths[static_cast<std::size_t>(k++)]);
        else
            std::printf("%s\t%s\t-\n", name, type);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "print")) return run_print(argc, argv);
    Options o;
    if (!parse(argc, argv, o)) {
        usage(stderr);
        return 2;
    }
    static const std::map<std::string, int> kKinds = {
        {"ndx", KindDbfNdx}, {"dbf", KindDbfNdx}, {"mdx", KindDbfMdx}, {"ntx", KindDbfNtx}, {"table", KindParadox}};
    auto kind = kKinds.find(o.kind);
    if (kind == kKinds.end()) {
        usage(stderr);
        return 2;
    }
    int indexId = 0;
    const char* indexName = nullptr;
    if (o.has_index) {
        if (kind->second == KindParadox) {
            if (!tools::parse_number(o.index, 0, 32767, indexId)) {
                std::fprintf(stderr, "labeldemo: --index of a table needs an index number, not '%s'\n",
                             o.index.c_str());
                return 2;
            }
        } else if (o.kind != "dbf") {
            indexName = o.index.c_str();
        }
    }
    if (kind->second == KindParadox && engine::start("labeldemo", 2) != 0) return fail(engine::kErrNotInitialized);

    TZajem z(kind->second, nullptr);
    int result = z.Open_File(o.file.c_str(), o.password.c_str(), 0, indexId, indexName, 0);
    if (result == 0 && o.code_page >= 0 && kind->second != KindParadox && z.Set_Code_Page(o.code_page) != 0) {
        std::fprintf(stderr, "labeldemo: code page %d is not known\n", o.code_page);
        z.Close_File(1);
        return 2;
    }
    int status = result != 0 ? fail(result) : o.command == "read" ? read(z, o) : fields(z);
    z.Close_File(1);
    if (kind->second == KindParadox) engine::stop();
    return status;
}
