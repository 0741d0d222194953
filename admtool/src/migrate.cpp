// admtool migrate: the old installation's tables and settings moved in.
#include "migrate.h"

#include "migrate_settings.h"
#include "passwords.h"

#include <name_lock.h>
#include <paradox_import.h>
#include <paradox_table.h>

#include <tarvello/login/setup.h>
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/engine/paradox_file.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/systemtables.h>

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace admtool {
namespace {

constexpr const char* kSystemTables[] = {"PWORD", "KORVANE", "RUNLOG", "VARLOG"};
constexpr std::size_t kTablePasswordBytes = 19;  // what the record source submits
constexpr int kLockAttempts = 3600;              // of about 50 ms each: three minutes

struct User {
    std::string name, password, level;
};

// Prints the outcome lines.
struct Report {
    std::FILE* out;
    int tables = 0;
    long records = 0;
    int users = 0;
    int left = 0;
    void moved(const std::string& what) { std::fprintf(out, "admtool: moved %s\n", what.c_str()); }
    void leave(const std::string& what, const std::string& why) {
        std::fprintf(out, "admtool: left %s: %s\n", what.c_str(), why.c_str());
        ++left;
    }
};

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string value_text(const paradox::Value& v) {
    switch (v.kind) {
        case paradox::Value::Kind::kText:
            return v.text;
        case paradox::Value::Kind::kInteger:
            return std::to_string(v.integer);
        case paradox::Value::Kind::kNumber:
            return std::to_string(static_cast<long long>(v.number));
        default:
            return {};
    }
}

// The Paradox tables of dir by their names in upper case.
std::map<std::string, std::string> paradox_tables(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (!it->is_regular_file(ec) || strcasecmp(p.extension().c_str(), ".db") != 0) continue;
        if (!engine::paradox_table_file(p.string()).empty()) out[upper(p.stem().string())] = p.string();
    }
    return out;
}

// Opens a Paradox table and finds which of the passwords opens it.
bool open_paradox(const std::string& path, const std::vector<std::string>& passwords, paradox::Table& table,
                  std::string& password, std::string& why) {
    if (!table.open_file(path, why)) return false;
    if (!table.is_protected()) return true;
    for (const std::string& p : passwords)
        if (table.password_matches(p)) {
            password = p;
            return true;
        }
    why = "protected with a password other than the system table password";
    return false;
}

// The records of a login table as (User, Password, Level) texts.
bool read_users(const std::string& path, const std::vector<std::string>& passwords, std::vector<User>& users,
                std::string& why) {
    paradox::Table table;
    std::string password;
    if (!open_paradox(path, passwords, table, password, why)) return false;
    int f_user = -1, f_password = -1, f_level = -1;
    const auto& fields = table.header().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (strcasecmp(fields[i].name.c_str(), "User") == 0) f_user = static_cast<int>(i);
        if (strcasecmp(fields[i].name.c_str(), "Password") == 0) f_password = static_cast<int>(i);
        if (strcasecmp(fields[i].name.c_str(), "Level") == 0) f_level = static_cast<int>(i);
    }
    if (f_user < 0 || f_password < 0 || f_level < 0) {
        why = "it has no fields User, Password and Level";
        return false;
    }
    std::vector<bool> skip(fields.size(), true);
    skip[static_cast<std::size_t>(f_user)] = skip[static_cast<std::size_t>(f_password)] =
        skip[static_cast<std::size_t>(f_level)] = false;
    std::vector<std::vector<paradox::Value>> rows;
    if (!table.read_records(rows, skip, why)) return false;
    for (const auto& r : rows)
        users.push_back({value_text(r[static_cast<std::size_t>(f_user)]),
                         value_text(r[static_cast<std::size_t>(f_password)]),
                         value_text(r[static_cast<std::size_t>(f_level)])});
    return true;
}

std::string engine_error(const std::string& step, int code) {
    return step + ": " + engine::code_text(code) + " (" + std::to_string(code) + ")";
}

// Writes the users into the new PWORD and the old login settings into the
// settings record of the new KORVANE (create_system_tables made both).
int fill_login_tables(const std::string& dir, const std::vector<User>& users, const User* settings,
                      const std::string& table_password, std::string& why) {
    engine::submit_password(table_password.c_str());
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    int rc = engine::open_table((dir + "/PWORD").c_str(), &t, 0, 1);
    if (rc == 0) rc = engine::new_record(t, &r);
    if (rc == 0) rc = engine::begin_changes(t);
    for (std::size_t i = 0; rc == 0 && i < users.size(); ++i) {
        const User& u = users[i];
        const std::string hash = login::detail::hash_password(u.password);
        if (hash.empty()) rc = engine::kErrOutOfMemory;
        if (rc == 0) rc = engine::blank_record(r);
        if (rc == 0) rc = engine::put_text(r, 1, u.name.c_str());
        if (rc == 0) rc = engine::put_text(r, 2, hash.c_str());
        if (rc == 0) rc = engine::put_text(r, 3, u.level.c_str());
        if (rc == 0) rc = engine::insert_record(t, r);
        if (rc != 0) why = engine_error("user " + u.name, rc);
    }
    if (t) {
        const int end = engine::end_changes(t, rc == 0);
        if (rc == 0 && end != 0) why = engine_error("the users", rc = end);
        engine::close_table(t);
    }
    if (rc == 0 && settings) {
        t = 0;
        rc = engine::open_table((dir + "/KORVANE").c_str(), &t, 0, 1);
        if (rc == 0) rc = engine::new_record(t, &r);
        char name[64];
        for (int m = rc == 0 ? engine::first_record(t) : rc; m == 0; m = engine::next_record(t)) {
            if ((rc = engine::read_record(t, r)) != 0 || (rc = engine::get_text(r, 1, sizeof name, name)) != 0) break;
            if (std::string(name) != "KORVANE") continue;
            rc = engine::put_text(r, 2, settings->password.c_str());
            if (rc == 0) rc = engine::put_text(r, 3, settings->level.c_str());
            if (rc == 0) rc = engine::update_record(t, r);
            break;
        }
        if (rc != 0) why = engine_error("the login settings", rc);
        if (t) engine::close_table(t);
    }
    engine::withdraw_password(table_password.c_str());
    return rc;
}

// The indexes that the print log library expects on its tables.
int add_log_indexes(const std::string& table, bool variables, const std::string& table_password) {
    engine::submit_password(table_password.c_str());
    int rc = 0;
    if (variables) {
        const engine::FieldHandle by_name[] = {1, 3}, by_type[] = {1, 4};
        for (const auto& [name, fields] : {std::pair{"SOVariables", by_name}, std::pair{"SOType", by_type}}) {
            int id = 0;
            rc = engine::map_composite_index(table.c_str(), 2, fields, name, 0, &id);
            engine::FieldHandle h = static_cast<engine::FieldHandle>(id);
            if (rc == 0) rc = engine::add_index(table.c_str(), 1, &h, engine::kIndexSecondaryMaintained);
            if (rc != 0) break;
        }
    } else {
        // Each of User, Label name, Quantity and Id has an index on its own
        // field number, whichever of the two layouts the table has.
        engine::TableHandle t = 0;
        rc = engine::open_table(table.c_str(), &t, 0, 0);
        std::vector<engine::FieldHandle> fields;
        for (const char* name : {"User", "Label name", "Quantity", "Id"}) {
            engine::FieldHandle f = 0;
            if (rc == 0) rc = engine::field_handle(t, name, &f);
            fields.push_back(f);
        }
        if (t) engine::close_table(t);
        for (std::size_t i = 0; rc == 0 && i < fields.size(); ++i)
            rc = engine::add_index(table.c_str(), 1, &fields[i], engine::kIndexSecondaryMaintained);
    }
    engine::withdraw_password(table_password.c_str());
    return rc;
}

// Names each file of old_dir that is neither a Paradox table, nor a file of
// one (its primary index .PX, blob file .MB, secondary indexes .Xnn, .Ynn,
// .XGn, .YGn and the like, which go or stay with it), nor a settings file.
void leave_other_files(const fs::path& old_dir, const std::map<std::string, std::string>& tables, Report& report) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(old_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path p = it->path();
        const std::string file = p.filename().string();
        if (tables.count(upper(p.stem().string())) || upper(file) == "KORVANE.INI" || upper(file) == "WIN.INI")
            continue;
        names.push_back(file);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& file : names)
        report.leave("file " + file, "not a Paradox table; this system uses other files where they lie");
}

// Starts the engine for the command unless its caller has.
class EngineInUse {
public:
    EngineInUse() : result_(engine::start("admtool migrate", 2)) {}
    ~EngineInUse() {
        if (result_ == engine::kOk) engine::stop();
    }
    int result() const { return result_ == engine::kErrAlreadyInitialized ? engine::kOk : result_; }

private:
    int result_;
};

}  // namespace

int run_migrate(const std::string& old_dir, const std::string& new_dir, std::FILE* out, std::FILE* err) {
    std::error_code ec;
    if (!fs::is_directory(old_dir, ec)) {
        std::fprintf(err, "admtool: %s is no directory\n", old_dir.c_str());
        return 1;
    }
    fs::create_directories(new_dir, ec);
    const std::string dir = fs::absolute(new_dir, ec).lexically_normal().string();
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(err, "admtool: %s cannot be made\n", new_dir.c_str());
        return 1;
    }
    EngineInUse engine_in_use;
    if (engine_in_use.result() != 0) {
        std::fprintf(err, "admtool: the table engine: %s\n", engine::code_text(engine_in_use.result()));
        return 1;
    }
    // Migrations into one directory from several programs at once take
    // turns; the first moves the system in, the others find it there.
    paradox::NameLock lock(dir + "/MIGRATE", kLockAttempts);
    if (lock.result() != 0) {
        std::fprintf(err, "admtool: waiting for another migration into %s: %s\n", dir.c_str(),
                     engine::code_text(lock.result()));
        return 1;
    }
    for (const char* name : kSystemTables) {
        int exists = 0;
        engine::table_exists((dir + "/" + name).c_str(), &exists);
        if (exists) {
            std::fprintf(err, "admtool: %s already holds a system (its table %s); nothing was moved\n", dir.c_str(),
                         name);
            return 1;
        }
    }

    // The old system tables are protected with its system table password:
    // the old KORVANE.INI's, else this system's.
    const std::string old_ini = old_settings_file(old_dir, "KORVANE.INI");
    std::vector<std::string> passwords;
    if (!old_ini.empty()) {
        char buf[256];
        if (win::GetPrivateProfileString("System", "TablePassword", "", buf, sizeof buf, old_ini.c_str()) > 0)
            passwords.push_back(buf);
    }
    passwords.push_back(win::system_table_password());
    const std::string table_password = win::system_table_password().substr(0, kTablePasswordBytes);

    std::map<std::string, std::string> tables = paradox_tables(old_dir);
    Report report{out};
    int status = 0;

    // Users and login settings: read both old tables whole before making the new ones.
    if (tables.count("KORVANE")) {
        std::vector<User> settings_rows, users;
        std::string why;
        bool ok = read_users(tables["KORVANE"], passwords, settings_rows, why);
        if (ok && tables.count("PWORD")) ok = read_users(tables["PWORD"], passwords, users, why);
        const User* supervisor = nullptr;
        const User* settings = nullptr;
        for (const User& u : settings_rows) {
            if (upper(u.name) == "SUPERVISOR" && !supervisor) supervisor = &u;
            if (upper(u.name) == "KORVANE" && !settings) settings = &u;
        }
        if (ok && !supervisor) {
            ok = false;
            why = "KORVANE.DB has no supervisor record";
        }
        int rc = 0;
        if (ok && (rc = login::create_system_tables(dir, supervisor->password)) != 0) {
            ok = false;
            why = login::setup_error_text(rc);
        }
        if (ok && fill_login_tables(dir, users, settings, table_password, why) != 0) ok = false;
        if (ok) {
            report.moved("users: " + std::to_string(users.size()) +
                         " users and the supervisor, their passwords now Argon2id hashes; the login settings");
            report.users = static_cast<int>(users.size());
            report.tables += 2;
            report.records += static_cast<long>(users.size() + settings_rows.size());
        } else {
            std::fprintf(err, "admtool: the users and login settings: %s\n", why.c_str());
            status = 1;
        }
    } else if (tables.count("PWORD")) {
        report.leave("table PWORD", "no KORVANE.DB with the supervisor beside it");
        status = 1;
    }
    tables.erase("KORVANE");
    tables.erase("PWORD");

    // The print log, its variables and the label data.
    for (const auto& [key, path] : tables) {
        const bool log = key == "RUNLOG", vars = key == "VARLOG";
        // The system's own tables get their names; label data keeps the file's.
        const std::string name = log || vars ? key : fs::path(path).stem().string();
        paradox::ImportOptions options;
        paradox::Table probe;
        std::string why;
        if (!open_paradox(path, passwords, probe, options.password, why)) {
            report.leave("table " + name, why + "; bring it over with tabletool copy paradox:" + path);
            if (log || vars) status = 1;
            continue;
        }
        options.have_password = probe.is_protected();
        if (log || vars) options.protect_with = table_password;
        paradox::ImportReport done;
        int rc = paradox::import_table(path, dir + "/" + name, options, done, why);
        if (rc == 0 && (log || vars)) {
            if (int irc = add_log_indexes(dir + "/" + name, vars, table_password)) {
                rc = irc;
                why = engine_error("its indexes", irc);
            }
        }
        if (rc != 0) {
            report.leave("table " + name, why + "; bring it over with tabletool copy paradox:" + path);
            if (log || vars) status = 1;
            continue;
        }
        report.moved("table " + name + ": " + std::to_string(done.records) + " records" +
                     (log    ? " (the print log)"
                      : vars ? " (the print log's variables)"
                             : ""));
        ++report.tables;
        report.records += done.records;
    }

    leave_other_files(old_dir, paradox_tables(old_dir), report);

    migrate_settings(
        old_dir, dir, [&](const std::string& what) { report.moved(what); },
        [&](const std::string& what, const std::string& why) { report.leave(what, why); });

    std::fprintf(out, "admtool: moved %s into %s: %d tables, %ld records, %d users; %d left\n", old_dir.c_str(),
                 dir.c_str(), report.tables, report.records, report.users, report.left);
    return status;
}

}  // namespace admtool
