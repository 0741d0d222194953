// Opening, reading and writing the login tables.
#include "tables.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/recsrc/zajem.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace login::detail {

std::string table_path(const char* dir, const char* name) {
    // A std::string must not be built from a null pointer, so null becomes an empty path first.
    std::string path = dir ? dir : "";
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

int level_value(const char* text) {
    if (!text) return 0;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // end == text means no digits were read. A number too large for long comes back as LONG_MAX or
    // LONG_MIN, which the range test turns into 0 as well. So " 30x" gives 30, while "abc", "-5"
    // and "101" give 0.
    if (end == text || value < 0 || value > kSupervisorLevel) return 0;
    return static_cast<int>(value);
}

ScopedEngine::ScopedEngine() {
    // Any code but kOk leaves started_ false, so a nested object does not stop the engine under
    // its outer user.
    started_ = engine::start("Login", 2) == engine::kOk;
}

ScopedEngine::~ScopedEngine() {
    if (started_) engine::stop();
}

int open_system_table(TZajem& table, const std::string& path, int askPassword) {
    std::string password = win::system_table_password();
    return table.Open_File(path.c_str(), password.c_str(), askPassword, 0, nullptr, 1);
}

void close_system_table(TZajem& table) {
    table.Close_File(1);
}

bool find_user(TZajem& table, const std::string& name) {
    // Callers may pass an edit's text unchecked; HandleDelete relies on an empty name finding
    // nothing.
    if (name.empty()) return false;
    return table.Search_Rec(kUserField, name.c_str()) == 0;
}

bool read_field(TZajem& table, const char* field, std::string& out) {
    // Wide enough for the widest text field of the engine.
    std::vector<char> buf(1024, 0);
    // On failure out keeps its old value, so callers must look at the result before using it.
    if (table.Get_Rec_Field(field, static_cast<int>(buf.size()), buf.data(), -1) != 0) return false;
    out = buf.data();
    return true;
}

bool password_field_holds_hash(TZajem& table) {
    int field = table.FieldHandle(kPasswordField);
    if (field <= 0) return false;
    char type[16] = {};
    if (table.FieldType(field, sizeof type, type) != 0) return false;
    // The type text is a letter followed by a width. "A128" gives 128 and passes, "A20" gives 20
    // and is refused; type M is accepted without looking at a width.
    if (type[0] != 'A' && type[0] != 'a') return type[0] == 'M' || type[0] == 'm';
    return std::atoi(type + 1) >= kMinHashFieldWidth;
}

int write_record(TZajem& table, bool found, const std::string& user, const std::string& password,
                 const std::string& level) {
    std::string current;
    // An update starts from the stored record, an addition from a blank one,
    // so that other fields of a table keep or get their own values.
    int result = found ? (read_field(table, kUserField, current) ? 0 : table.LastError) : table.EmptyBuffer();
    if (result != 0) return result;
    const std::pair<const char*, const std::string*> fields[] = {
        {kUserField, &user}, {kPasswordField, &password}, {kLevelField, &level}};
    // The first field that fails ends the call before Update_Rec or Add_Rec, so a partly changed
    // record is not written to the table.
    for (const auto& [name, value] : fields) {
        result = table.Change_Field(name, value->c_str(), 0);
        if (result != 0) return result;
    }
    return found ? table.Update_Rec() : table.Add_Rec();
}

}  // namespace login::detail
