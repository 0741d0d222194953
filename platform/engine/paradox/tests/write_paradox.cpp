// write_paradox: writes a Paradox table with pxlib (an independent
// implementation of the format) from a description on standard input, so
// that tests read tables that another program wrote:
//
//   table PATH                  the .DB file to write (a .MB beside it for long memos)
//   key K                       the first K fields are the key (a keyed table)
//   password TEXT               protect the table
//   codepage N                  the DOS code page of its texts (default 850)
//   field NAME TYPE             ('|' in NAME for a blank) An (n 1..255), D, S, I, $, N, L, Mn (n 11..240), T, @, +
//   record V1<TAB>V2...         one record; values in UTF-8 as tabletool writes them:
//                               D CCYYMMDD, T HH:MM:SS.mmm, @ CCYYMMDD HH:MM:SS.mmm,
//                               L T or F; an empty value is blank
//   repeat N V1<TAB>V2...       N records; "#" in a value is the record's number (from 1)
//
// Records are written in the order given (keyed tables: give them in key order).
extern "C" {
#include <paradox.h>
}

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FieldSpec {
    std::string name;
    char type;
    int size;
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

int size_of(char type, int given) {
    switch (type) {
        case 'D':
        case 'I':
        case 'T':
        case '+':
            return 4;
        case 'S':
            return 2;
        case '$':
        case 'N':
        case '@':
            return 8;
        case 'L':
            return 1;
        default:
            return given;
    }
}

char px_type(char type) {
    switch (type) {
        case 'A':
            return pxfAlpha;
        case 'D':
            return pxfDate;
        case 'S':
            return pxfShort;
        case 'I':
            return pxfLong;
        case '$':
            return pxfCurrency;
        case 'N':
            return pxfNumber;
        case 'L':
            return pxfLogical;
        case 'M':
            return pxfMemoBLOb;
        case 'T':
            return pxfTime;
        case '@':
            return pxfTimestamp;
        case '+':
            return pxfAutoInc;
        default:
            std::fprintf(stderr, "write_paradox: unknown type %c\n", type);
            std::exit(2);
    }
}

std::string to_code_page(const std::string& utf8, int code_page) {
    iconv_t cd = iconv_open(("CP" + std::to_string(code_page)).c_str(), "UTF-8");
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    std::size_t il = utf8.size(), ol = out.size();
    if (cd == reinterpret_cast<iconv_t>(-1) || iconv(cd, &in, &il, &o, &ol) == static_cast<std::size_t>(-1)) {
        std::fprintf(stderr, "write_paradox: cannot convert '%s' to code page %d\n", utf8.c_str(), code_page);
        std::exit(2);
    }
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

long day_of(int y, int m, int d) {
    return PX_GregorianToSdn(y, m, d) - 1721425;
}

long millis_of(const std::string& t) {
    int h = 0, mi = 0, s = 0, ms = 0;
    std::sscanf(t.c_str(), "%d:%d:%d.%d", &h, &mi, &s, &ms);
    return ((h * 60L + mi) * 60 + s) * 1000 + ms;
}

void put(pxdoc_t* doc, char* at, const FieldSpec& f, const std::string& value, int code_page) {
    if (value.empty()) return;  // blank: the zero bytes of the fresh record
    switch (f.type) {
        case 'A': {
            std::string text = to_code_page(value, code_page);
            PX_put_data_alpha(doc, at, f.size, const_cast<char*>(text.c_str()));
            break;
        }
        case 'M': {
            std::string text = to_code_page(value, code_page);
            PX_put_data_blob(doc, at, f.size, text.data(), static_cast<int>(text.size()));
            break;
        }
        case 'D': {
            int y = std::atoi(value.substr(0, 4).c_str()), m = std::atoi(value.substr(4, 2).c_str()),
                d = std::atoi(value.substr(6, 2).c_str());
            PX_put_data_long(doc, at, 4, static_cast<int>(day_of(y, m, d)));
            break;
        }
        case 'S':
            PX_put_data_short(doc, at, 2, static_cast<short>(std::atoi(value.c_str())));
            break;
        case 'I':
        case '+':
            PX_put_data_long(doc, at, 4, std::atoi(value.c_str()));
            break;
        case '$':
        case 'N':
            PX_put_data_double(doc, at, 8, std::strtod(value.c_str(), nullptr));
            break;
        case 'L':
            PX_put_data_byte(doc, at, 1, value == "T" ? 1 : 0);
            break;
        case 'T':
            PX_put_data_long(doc, at, 4, static_cast<int>(millis_of(value)));
            break;
        case '@': {
            int y = std::atoi(value.substr(0, 4).c_str()), m = std::atoi(value.substr(4, 2).c_str()),
                d = std::atoi(value.substr(6, 2).c_str());
            double ms = static_cast<double>(day_of(y, m, d)) * 86400000.0 +
                        static_cast<double>(value.size() > 9 ? millis_of(value.substr(9)) : 0);
            PX_put_data_double(doc, at, 8, ms);
            break;
        }
    }
}

std::string numbered(const std::string& value, long n) {
    std::string out;
    for (char c : value)
        out += c == '#' ? std::to_string(n) : std::string(1, c);
    return out;
}

}  // namespace

int main() {
    std::string path, password;
    int key = 0, code_page = 850;
    std::vector<FieldSpec> fields;
    std::vector<std::vector<std::string>> records;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        if (word == "table")
            path = rest;
        else if (word == "key")
            key = std::atoi(rest.c_str());
        else if (word == "password")
            password = rest;
        else if (word == "codepage")
            code_page = std::atoi(rest.c_str());
        else if (word == "field") {
            std::vector<std::string> w = split(rest, ' ');
            std::string name = w[0];
            // A '|' in a name stands for a blank ("Label|name").
            for (char& c : name)
                if (c == '|') c = ' ';
            const std::string& type = w.at(1);
            fields.push_back({name, type[0], size_of(type[0], std::atoi(type.c_str() + 1))});
        } else if (word == "record")
            records.push_back(split(rest, '\t'));
        else if (word == "repeat") {
            std::size_t sp = rest.find(' ');
            long n = std::atol(rest.substr(0, sp).c_str());
            std::vector<std::string> values = split(rest.substr(sp + 1), '\t');
            for (long i = 1; i <= n; ++i) {
                std::vector<std::string> one;
                for (const std::string& v : values)
                    one.push_back(numbered(v, i));
                records.push_back(std::move(one));
            }
        } else {
            std::fprintf(stderr, "write_paradox: unknown line: %s\n", line.c_str());
            return 2;
        }
    }
    // pxlib takes the field array and the names as its own and frees them.
    auto* px = static_cast<pxfield_t*>(std::malloc(sizeof(pxfield_t) * fields.size()));
    int record_size = 0;
    bool memo = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        px[i].px_fname = strdup(fields[i].name.c_str());
        px[i].px_ftype = px_type(fields[i].type);
        px[i].px_flen = fields[i].size;
        px[i].px_fdc = 0;
        record_size += fields[i].size;
        memo = memo || fields[i].type == 'M';
    }
    pxdoc_t* doc = PX_new();
    if (PX_create_file(doc, px, static_cast<int>(fields.size()), path.c_str(),
                       key > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
        return 1;
    if (key > 0) PX_set_value(doc, "numprimkeys", static_cast<float>(key));
    PX_set_value(doc, "codepage", static_cast<float>(code_page));
    if (!password.empty()) PX_set_parameter(doc, "password", password.c_str());
    pxblob_t* blob = nullptr;
    if (memo) {
        std::string mb = path.substr(0, path.rfind('.')) + (path.back() == 'b' ? ".mb" : ".MB");
        blob = PX_new_blob(doc);
        if (PX_create_blob_file(blob, mb.c_str()) < 0) return 1;
        doc->px_blob = blob;
    }
    std::vector<char> rec(static_cast<std::size_t>(record_size));
    for (const auto& values : records) {
        std::fill(rec.begin(), rec.end(), 0);
        int at = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            put(doc, rec.data() + at, fields[i], i < values.size() ? values[i] : "", code_page);
            at += fields[i].size;
        }
        if (PX_put_record(doc, rec.data()) < 0) return 1;
    }
    if (blob) PX_close_blob(blob);
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
