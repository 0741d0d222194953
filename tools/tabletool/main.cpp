// tabletool: create, inspect, fill, dump, index and protect tables of the
// table engine from the command line.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <tarvello/platform/engine/engine.h>

#include <tarvello/platform/engine/paradox_file.h>
#include "report.h"

#include "../common/cli_number.h"
#include "import.h"
#include "paradox_copy.h"
#include "password_input.h"
#include "textformat.h"

using namespace engine;
using namespace tabletool;

namespace {

// The command list here and the if chain in main are separate, so a new command or option has to
// be entered in both.
const char* kHelp =
    "Usage: tabletool COMMAND NAME [ARGUMENTS]\n"
    "\n"
    "Works on the tables of the Tarvello table engine. NAME is a table path\n"
    "without extension: DIR/NAME is stored in DIR/NAME.db, or on the database\n"
    "server when KORVANE.INI puts DIR there (section Database, keys Server and\n"
    "ServerDirectories). sqlite:DIR/NAME always names the file, server:DIR/NAME\n"
    "the server's table; so 'tabletool copy sqlite:DIR/NAME server:DIR/NAME'\n"
    "moves a table to the server.\n"
    "\n"
    "Commands:\n"
    "  create NAME FIELD:TYPE ... [--key K]\n"
    "        create (or replace) a table; TYPE is An (text of at most n bytes,\n"
    "        1..255), N (number), $ (currency), D (date), S (short integer) or\n"
    "        M (memo); the first K fields form the primary key\n"
    "  info NAME\n"
    "        where the table is stored (its file, or the database server and\n"
    "        its table there), fields, key, secondary indexes with their\n"
    "        numbers, protection and record count\n"
    "  copy SRC DST\n"
    "        copy table SRC with its records, key, indexes and password to DST\n"
    "        (replaced when it exists)\n"
    "  copy paradox:PATH DST [--skip-field NAME]... [--password-stdin]\n"
    "        bring the Paradox table PATH (a .DB file of an existing installation,\n"
    "        with its .MB blob file) over into the new table DST: its fields,\n"
    "        key and every record in one transaction, texts from its code page\n"
    "        to UTF-8. A field of a type that cannot be carried (binary, OLE,\n"
    "        graphic, formatted memo, bytes, BCD) is named and nothing is copied\n"
    "        unless it is left out with --skip-field. A protected table asks for\n"
    "        its password (one line of standard input with --password-stdin),\n"
    "        which then protects DST. DST must not exist; PATH is never changed\n"
    "  import NAME FILE\n"
    "        append the records of FILE (\"-\": standard input), all or none:\n"
    "        every line is checked first, and the records go in as one\n"
    "        transaction\n"
    "  export NAME [--index N]\n"
    "        write all records to standard output, in the order of index N\n"
    "        (0: primary order, a field number, or 256 + n for composite n)\n"
    "  index NAME add FIELD\n"
    "        build the secondary index on FIELD (a name or a number)\n"
    "  index NAME composite INDEXNAME FIELD,FIELD[,...]\n"
    "        build the composite secondary index INDEXNAME over those fields\n"
    "  protect NAME\n"
    "        protect the table with a password\n"
    "  --help\n"
    "        show this text\n"
    "\n"
    "Text format of import and export: one record a line, fields separated by\n"
    "tabs, a first line with the field names (import matches columns by these\n"
    "names). Dates are CCYYMMDD, numbers use \".\" as decimal point and no\n"
    "thousands separator, a blank field is an empty text, and a tab, newline\n"
    "or backslash inside a value is written \\t, \\n, \\\\. The text is the same\n"
    "in every locale.\n"
    "\n"
    "Passwords are never taken from the command line: protect asks for the new\n"
    "password twice on the terminal, or reads one line from standard input\n"
    "when that is no terminal; a protected table asks for its password the\n"
    "same way.\n"
    "\n"
    "Exit status: 0 done, 1 the engine refused (its message on standard\n"
    "error), 2 wrong usage.\n";

// Returns 2, the status for wrong usage, so that a caller can end with return usage(...) and main
// hands the value on as the exit status.
int usage(const std::string& why) {
    std::cerr << "tabletool: " << why << " (see tabletool --help)\n";
    return 2;
}

// The file system path of a table name: without "sqlite:" or "server:".
std::string path_of(const std::string& name) {
    // Only a prefix at the very start counts, and only one is taken off: sqlite:DIR/T gives DIR/T,
    // while DIR/T comes back unchanged.
    for (const char* p : {"sqlite:", "server:"})
        if (name.compare(0, std::strlen(p), p) == 0) return name.substr(std::strlen(p));
    return name;
}

// An engine code, or the line that says how to bring over the Paradox
// table that lies where an engine table was expected.
int fail(const std::string& what, int code) {
    // Only these two codes lead to a look for a Paradox table. When none is found, or for another
    // code, the plain report below is written; the result is 1 either way.
    if (code == kErrTableCorrupted || code == kErrTableNotFound) {
        const std::string paradox = paradox_table_file(path_of(what));
        if (!paradox.empty()) {
            std::cerr << "tabletool: " << paradox_table_text(paradox) << " (" << kErrParadoxTable << ")\n";
            return 1;
        }
    }
    std::cerr << "tabletool: " << what << ": " << tabletool::code_report(code) << "\n";
    return 1;
}

// The password given for a protected table (copy protects its copy with it).
std::string given_password;

// Opens a table, asking for its password when it is protected.
int open_asking_password(const std::string& name, int index, TableHandle& t) {
    // The first try goes without a prompt. Only kErrInsufficientRights leads to one; any other
    // code, kOk included, goes back to the caller as it is.
    int rc = open_table(name.c_str(), &t, index, 1);
    if (rc != kErrInsufficientRights) return rc;
    std::string pw;
    // When no password can be read, rc still holds kErrInsufficientRights from the first try, and
    // that is what the caller reports.
    if (!read_password("Password: ", pw)) return rc;
    if (int s = submit_password(pw.c_str())) return s;
    // The second open shows whether the password fits. Only then is it kept in given_password,
    // which cmd_copy needs much later to protect the copy.
    rc = open_table(name.c_str(), &t, index, 1);
    if (rc == kOk) given_password = pw;
    // Overwrites the local copy before the string gives its memory back. given_password keeps its
    // own copy until main clears it.
    explicit_bzero(pw.data(), pw.size());
    return rc;
}

// Submits the password of a protected table before a structural change.
int unlock_structure(const std::string& name) {
    int prot = 0;
    // A query that fails is treated like an unprotected table: nothing is asked, and the engine
    // call that follows in the command decides.
    if (is_protected(name.c_str(), &prot) != kOk || !prot) return kOk;
    std::string pw;
    if (!read_password("Password: ", pw)) return kErrInsufficientRights;
    return submit_password(pw.c_str());
}

// Reads all arguments before the first engine call, so that wrong usage never touches an existing
// table. --key may stand before, between or after the fields.
int cmd_create(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> names, types;
    int key = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key") {
            if (i + 1 >= args.size()) return usage("--key needs a number");
            // The ++i moves on to the value, so args[i] in the message below is already the value
            // and not the word --key.
            if (!tools::parse_number(args[++i], 0, kMaxFields, key))
                return usage("--key needs a number, not '" + args[i] + "'");
            continue;
        }
        // Splits at the last colon, so a field name may hold colons itself: A:B:N is the field A:B
        // of type N. A colon in first place would mean an empty name and is refused.
        size_t colon = args[i].rfind(':');
        if (colon == std::string::npos || colon == 0) return usage("a field is NAME:TYPE, not '" + args[i] + "'");
        names.push_back(args[i].substr(0, colon));
        types.push_back(args[i].substr(colon + 1));
    }
    if (names.empty()) return usage("create needs at least one field");
    // Checked only after the loop, because --key may come before the fields it counts. With two
    // fields, --key 3 is refused here.
    if (key < 0 || key > static_cast<int>(names.size())) return usage("--key must be between 0 and the field count");
    // These arrays only point into names and types, so neither vector may change until
    // create_table has returned.
    std::vector<const char*> n, ty;
    for (size_t i = 0; i < names.size(); ++i) {
        n.push_back(names[i].c_str());
        ty.push_back(types[i].c_str());
    }
    if (int rc = create_table(name.c_str(), static_cast<int>(n.size()), n.data(), ty.data())) return fail(name, rc);
    // The key is a second step on the table just created. Field handles count from 1, so --key 2
    // gives the handles 1 and 2, the first two fields.
    if (key > 0) {
        std::vector<FieldHandle> k;
        for (int i = 1; i <= key; ++i)
            k.push_back(static_cast<FieldHandle>(i));
        if (int rc = add_index(name.c_str(), key, k.data(), kIndexPrimary)) return fail(name + ": key", rc);
    }
    return 0;
}

// The descriptor files of the table: every secondary index that is built.
std::vector<std::string> descriptor_files(const std::string& name) {
    // Splits the path into directory and base name: DIR/T gives DIR and T, a bare T is looked for
    // in ".", and /T in "/".
    size_t slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    // A directory that cannot be opened gives an empty list, which callers take as no secondary
    // indexes.
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string f = e->d_name;
        // Takes base name plus ".x" in any case, at least one more character, and no further dot.
        // For base T the file T.X03 is taken, while T.x and T.x03.tmp are not.
        if (f.size() > base.size() + 2 && strncasecmp(f.c_str(), base.c_str(), base.size()) == 0 &&
            strncasecmp(f.c_str() + base.size(), ".x", 2) == 0 && f.find('.', base.size() + 1) == std::string::npos)
            out.push_back(slash == std::string::npos ? f : name.substr(0, slash + 1) + f);
    }
    closedir(d);
    // readdir promises no order, so sorting keeps the output the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Fields and location are fetched before the first line is written, so a failure in fetching them
// leaves standard output empty.
int cmd_info(const std::string& name) {
    TableHandle t = 0;
    if (int rc = open_asking_password(name, 0, t)) return fail(name, rc);
    std::vector<Field> fields;
    if (int rc = fields_of(t, fields)) return fail(name, rc);
    int key = 0, prot = 0;
    key_field_count(t, &key);
    is_protected(name.c_str(), &prot);
    std::int32_t count = 0;
    // The table is open in primary order, so the number of the last record is the record count.
    // With no last record count stays 0.
    if (last_record(t) == kOk) current_record_number(t, &count);
    char where[512];
    if (int rc = table_location(name.c_str(), sizeof where, where)) return fail(name, rc);
    std::cout << "table\t" << name << "\n";
    std::cout << "stored\t" << where << "\n";
    for (size_t i = 0; i < fields.size(); ++i)
        std::cout << "field\t" << i + 1 << "\t" << fields[i].name << "\t" << fields[i].type << "\n";
    std::cout << "key\t" << key;
    for (int i = 0; i < key; ++i)
        std::cout << "\t" << fields[static_cast<size_t>(i)].name;
    std::cout << "\n";
    // The descriptors are looked up in the file system, so the name goes in without its sqlite: or
    // server: prefix.
    for (const std::string& file : descriptor_files(path_of(name))) {
        char idx[kNameBufferSize];
        int n = 0, case_flag = 0, id = 0;
        FieldHandle f[kMaxKeyFields];
        // A descriptor that cannot be described is passed over, and the rest of the listing still
        // appears.
        if (describe_index_file(file.c_str(), idx, &n, &case_flag, f, &id) != kOk) continue;
        std::cout << "index\t" << id << "\t" << idx << "\t";
        // Handles count from 1 and fields from 0, so handle 2 is fields[1]. A handle beyond the
        // last field is printed as its number.
        for (int i = 0; i < n; ++i)
            std::cout << (i ? "," : "") << (f[i] <= fields.size() ? fields[f[i] - 1].name : std::to_string(f[i]));
        std::cout << "\n";
    }
    std::cout << "protected\t" << (prot ? "yes" : "no") << "\n";
    std::cout << "records\t" << count << "\n";
    close_table(t);
    return 0;
}

// Copies table src with its records, key, secondary indexes and password
// to dst (created anew or replaced), between files and the server or
// within one. The password, which opening src needs anyway, protects dst
// too; only its hash is stored there.
int cmd_copy(const std::string& src, const std::string& dst) {
    TableHandle s = 0;
    if (int rc = open_asking_password(src, 0, s)) return fail(src, rc);
    char from[512], to[512];
    if (int rc = table_location(src.c_str(), sizeof from, from)) return fail(src, rc);
    // Compares where the tables are stored and not their names, since two names such as DIR/T and
    // sqlite:DIR/T can mean one table. create_table below replaces dst, so going on would lose the
    // source. A dst without a location passes.
    if (table_location(dst.c_str(), sizeof to, to) == kOk && std::strcmp(from, to) == 0) {
        std::cerr << "tabletool: " << src << " and " << dst << " are the same table\n";
        return 1;
    }
    std::vector<Field> fields;
    if (int rc = fields_of(s, fields)) return fail(src, rc);
    int key = 0, prot = 0;
    key_field_count(s, &key);
    is_protected(src.c_str(), &prot);
    // The pointers lead into the strings of fields, which must stay unchanged until create_table
    // returns.
    std::vector<const char*> n, ty;
    for (const Field& f : fields) {
        n.push_back(f.name.c_str());
        ty.push_back(f.type.c_str());
    }
    if (int rc = create_table(dst.c_str(), static_cast<int>(n.size()), n.data(), ty.data())) return fail(dst, rc);
    // The primary key is set while dst is still empty, so the records go into a table that already
    // has its key.
    if (key > 0) {
        std::vector<FieldHandle> k;
        for (int i = 1; i <= key; ++i)
            k.push_back(static_cast<FieldHandle>(i));
        if (int rc = add_index(dst.c_str(), key, k.data(), kIndexPrimary)) return fail(dst + ": key", rc);
    }
    TableHandle d = 0;
    RecordHandle rs = 0, rd = 0;
    if (int rc = open_asking_password(dst, 0, d)) return fail(dst, rc);
    // Each table has its own record buffer: rs is filled from the source, copy_record carries the
    // values over to rd, and rd is inserted.
    if (int rc = new_record(s, &rs)) return fail(src, rc);
    if (int rc = new_record(d, &rd)) return fail(dst, rc);
    // The records as one transaction: all of them or none.
    if (int brc = begin_changes(d)) return fail(dst, brc);
    long copied = 0;
    int rc = first_record(s);
    for (; rc == kOk; rc = next_record(s)) {
        // The conditions assign rc, and || stops at the first code that is not zero, so rc holds
        // the code of the call that failed.
        if ((rc = read_record(s, rs)) || (rc = copy_record(rs, rd))) return fail(src, rc);
        if ((rc = insert_record(d, rd))) return fail(dst, rc);
        ++copied;
    }
    // The loop ends normally with kErrEndOfTable, or with kErrEmptyTable when the source has no
    // records. Any other code leaves before end_changes, so the transaction is not completed.
    if (rc != kErrEndOfTable && rc != kErrEmptyTable) return fail(src, rc);
    if ((rc = end_changes(d, 1))) return fail(dst, rc);
    // Both handles are closed before the indexes and the password are added, since structural
    // changes need the table closed; those calls take dst by name.
    close_table(d);
    close_table(s);
    // Secondary indexes in the order of their numbers, so that composite
    // indexes get the same numbers.
    std::vector<std::pair<int, std::vector<FieldHandle>>> indexes;
    // Runs parallel to indexes: names[i] belongs to indexes[i], so an entry is added to both or to
    // neither.
    std::vector<std::string> names;
    for (const std::string& file : descriptor_files(path_of(src))) {
        char idx[kNameBufferSize];
        int count = 0, case_flag = 0, id = 0;
        FieldHandle f[kMaxKeyFields];
        if (describe_index_file(file.c_str(), idx, &count, &case_flag, f, &id) != kOk) continue;
        indexes.push_back({id, std::vector<FieldHandle>(f, f + count)});
        names.push_back(idx);
    }
    // Sorts positions instead of the two vectors, which keeps them in step. Index numbers 258, 3
    // and 257 give the order 1, 2, 0.
    std::vector<size_t> order(indexes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return indexes[a].first < indexes[b].first; });
    for (size_t i : order) {
        auto& [id, list] = indexes[i];
        FieldHandle h = static_cast<FieldHandle>(id);
        // A number up to kCompositeBase is a field number and serves as the handle directly. A
        // composite index must first be mapped in dst, and the number given there is the one to
        // build.
        if (id > kCompositeBase) {
            int new_id = 0;
            if (int mrc = map_composite_index(dst.c_str(), static_cast<int>(list.size()), list.data(), names[i].c_str(),
                                              0, &new_id))
                return fail(dst + ": " + names[i], mrc);
            h = static_cast<FieldHandle>(new_id);
        }
        if (int arc = add_index(dst.c_str(), 1, &h, kIndexSecondaryMaintained)) return fail(dst + ": " + names[i], arc);
    }
    // Protection comes last, so the index steps above run before dst gets this password.
    // given_password was filled when the source was opened.
    if (prot) {
        if (int prc = protect_table(dst.c_str(), given_password.c_str())) return fail(dst, prc);
    }
    // Asked again because the first call came before dst was created and may have failed. On
    // failure to is emptied, so no stale text is printed.
    if (table_location(dst.c_str(), sizeof to, to) != kOk) to[0] = '\0';
    // The count goes to standard error, as it does for import, and standard output stays empty.
    std::cerr << "tabletool: " << copied << " records copied to " << to << "\n";
    return 0;
}

// Writes the header and then one line a record, in the order of the index the table is opened
// with. A failure midway leaves the lines already written on standard output.
int cmd_export(const std::string& name, const std::vector<std::string>& args) {
    int index = 0;
    if (!args.empty()) {
        if (args.size() != 2 || args[0] != "--index") return usage("export takes only --index N");
        if (!tools::parse_number(args[1], 0, 32767, index))
            return usage("--index needs a number, not '" + args[1] + "'");
    }
    TableHandle t = 0;
    if (int rc = open_asking_password(name, index, t)) return fail(name, rc);
    std::vector<Field> fields;
    if (int rc = fields_of(t, fields)) return fail(name, rc);
    RecordHandle r = 0;
    if (int rc = new_record(t, &r)) return fail(name, rc);
    std::string line;
    // Field names are escaped like values, so a tab in a name cannot be taken for a column border.
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "\t" : "") + escape(fields[i].name);
    std::cout << line << "\n";
    int rc = first_record(t);
    // One buffer serves all text fields of all records. The shift binds tighter than the |, so the
    // size is 1048577: 1048576 bytes of text and the closing zero.
    std::vector<char> text(1 << 20 | 1);
    while (rc == kOk) {
        if ((rc = read_record(t, r))) return fail(name, rc);
        line.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            // The tab is written for a blank field too, so later columns keep their place: a blank
            // second of three fields shows as two tabs in a row.
            if (i) line += '\t';
            FieldHandle f = static_cast<FieldHandle>(i + 1);
            // The first letter decides, as a text type carries its length, such as A20. A type
            // without a case here leaves its column empty.
            switch (fields[i].type[0]) {
                case 'A':
                case 'M':
                    if (int grc = get_text(r, f, static_cast<int>(text.size()), text.data())) return fail(name, grc);
                    line += escape(text.data());
                    break;
                case 'N':
                case '$': {
                    double d = 0;
                    get_double(r, f, &d);
                    // The engine marks a blank number with a special value. Leaving the column
                    // empty keeps it apart from a real 0, which is written; S and D below work
                    // alike.
                    if (!is_blank_double(d)) line += format_number(d);
                    break;
                }
                case 'S': {
                    std::int16_t s = 0;
                    get_short(r, f, &s);
                    if (s != kBlankShort) line += std::to_string(s);
                    break;
                }
                case 'D': {
                    DayNumber day = 0;
                    int m, d, y;
                    get_date(r, f, &day);
                    // The column also stays empty when the day number cannot be decoded into a
                    // date.
                    if (day != kBlankDate && decode_date(day, &m, &d, &y) == kOk) line += format_date(y, m, d);
                    break;
                }
            }
        }
        std::cout << line << "\n";
        rc = next_record(t);
    }
    if (rc != kErrEndOfTable && rc != kErrEmptyTable) return fail(name, rc);
    close_table(t);
    // Flushing brings a late write error, such as a full disk, into the stream state while the
    // exit status can still show it.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int cmd_import(const std::string& name, const std::string& file) {
    std::ifstream fin;
    std::istream* in = &std::cin;
    // The file is opened before the table, so an unreadable file ends the command before a
    // password is asked.
    if (file != "-") {
        fin.open(file, std::ios::binary);
        if (!fin) {
            std::cerr << "tabletool: cannot read " << file << "\n";
            return 1;
        }
        in = &fin;
    }
    TableHandle t = 0;
    if (int rc = open_asking_password(name, 0, t)) return fail(name, rc);
    long imported = 0;
    int status = import_records(t, name, *in, file, std::cerr, imported);
    close_table(t);
    // Status 2 becomes a usage message. For status 1 import_records has already written the
    // reason, and the status is passed on below.
    if (status == 2) return usage("not an import text: " + file);
    std::cerr << "tabletool: " << imported << " records imported\n";
    return status;
}

// Digits alone are taken as a field number, anything else as a name. A field named 12 can
// therefore not be reached by its name here.
int field_number(TableHandle t, const std::string& given, FieldHandle& out) {
    if (!given.empty() && std::all_of(given.begin(), given.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int n = 0;
        field_count(t, &n);
        // Refuses long digit strings before std::stoi, which throws when a value does not fit an
        // int. It counts digits and not the value, so 0005 is refused too.
        if (given.size() > 3) return kErrInvalidFieldHandle;
        int v = std::stoi(given);
        if (v < 1 || v > n) return kErrInvalidFieldHandle;
        out = static_cast<FieldHandle>(v);
        return kOk;
    }
    return field_handle(t, given.c_str(), &out);
}

int cmd_index(const std::string& name, const std::vector<std::string>& args) {
    if (args.size() < 2) return usage("index NAME add FIELD | index NAME composite INDEXNAME FIELD,FIELD");
    TableHandle t = 0;
    if (int rc = open_asking_password(name, 0, t)) return fail(name, rc);
    std::vector<FieldHandle> handles;
    // For composite, args[1] is the index name and args[2] the field list; for add, args[1] is the
    // field itself.
    std::string list = args[0] == "composite" && args.size() == 3 ? args[2] : args[1];
    if (args[0] == "add" && args.size() == 2) {
        FieldHandle f = 0;
        if (int rc = field_number(t, list, f)) return fail(name + ": " + list, rc);
        handles.push_back(f);
    } else if (args[0] == "composite" && args.size() == 3) {
        size_t start = 0;
        // Cuts the list at its commas. For "A,B" the first comma is at 1, giving A and start 2;
        // then no comma is found, B is the rest and the loop ends.
        for (;;) {
            size_t comma = list.find(',', start);
            std::string one = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            FieldHandle f = 0;
            if (int rc = field_number(t, one, f)) return fail(name + ": " + one, rc);
            handles.push_back(f);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    } else {
        return usage("index NAME add FIELD | index NAME composite INDEXNAME FIELD,FIELD");
    }
    close_table(t);  // structural changes need the table closed
    // The field handles are used up by the mapping and replaced by the one number of the composite
    // index, so add_index below gets a single handle in both cases.
    if (args[0] == "composite") {
        int id = 0;
        if (int rc = map_composite_index(name.c_str(), static_cast<int>(handles.size()), handles.data(),
                                         args[1].c_str(), 0, &id))
            return fail(name + ": " + args[1], rc);
        handles = {static_cast<FieldHandle>(id)};
    }
    if (int rc = add_index(name.c_str(), 1, handles.data(), kIndexSecondaryMaintained)) return fail(name, rc);
    // Prints the number under which export --index reaches the new index.
    std::cout << handles[0] << "\n";
    return 0;
}

int cmd_protect(const std::string& name) {
    // A table that is already protected asks for its present password before a new one can be set.
    if (int rc = unlock_structure(name)) return fail(name, rc);
    std::string pw, again;
    // The second prompt is for a terminal only, where typing is not shown. Piped input gives a
    // single line, and asking again would want another.
    bool tty = isatty(STDIN_FILENO);
    if (!read_password("New password: ", pw)) return usage("no password given");
    if (tty && (!read_password("Again: ", again) || again != pw)) {
        std::cerr << "tabletool: the passwords differ\n";
        return 1;
    }
    if (int rc = protect_table(name.c_str(), pw.c_str())) return fail(name, rc);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage("no command");
    // Answered before start, so the help text needs no running engine.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::cout << kHelp;
        return 0;
    }
    if (args.size() < 2) return usage("no table name");
    const std::string cmd = args[0], name = args[1];
    std::vector<std::string> rest(args.begin() + 2, args.end());
    if (int rc = start("tabletool", 2)) return fail("engine", rc);
    int status;
    // Commands with a fixed number of arguments are matched by the size of rest, and a wrong count
    // ends in the last branch. create, export and index check their own arguments.
    if (cmd == "create") {
        // create replaces an existing table, so a protected one has to be unlocked first.
        status = unlock_structure(name) ? 1 : cmd_create(name, rest);
    } else if (cmd == "info" && rest.empty()) {
        status = cmd_info(name);
    } else if (cmd == "import" && rest.size() == 1) {
        status = cmd_import(name, rest[0]);
    } else if (cmd == "export") {
        status = cmd_export(name, rest);
    } else if (cmd == "index") {
        status = cmd_index(name, rest);
    } else if (cmd == "copy" && !rest.empty() && name.rfind("paradox:", 0) == 0) {
        // Must stand before the plain copy, whose test on rest.size() a paradox: source with no
        // options would meet as well.
        status = copy_paradox(name.substr(std::strlen("paradox:")), rest[0],
                              std::vector<std::string>(rest.begin() + 1, rest.end()));
    } else if (cmd == "copy" && rest.size() == 1) {
        status = cmd_copy(name, rest[0]);
    } else if (cmd == "protect" && rest.empty()) {
        status = cmd_protect(name);
    } else {
        status = usage("unknown command or wrong arguments: " + cmd);
    }
    // Commands return their status instead of exiting, so that the engine is stopped and the kept
    // password overwritten here.
    stop();
    explicit_bzero(given_password.data(), given_password.size());
    return status;
}
