// Opening, creating and repairing the two log tables, and the operations on
// them that recording, the browser and printing share.
#include "tables.h"

#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/win/msgbox.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace runlog {
namespace {

constexpr unsigned kTextLogNotFound = 1011;
constexpr unsigned kTextVarsNotFound = 1014;
constexpr unsigned kTextFirstType = 1016;
constexpr unsigned kTextFirstFlag = 1026;

struct FieldSpec {
    const char* name;
    const char* type;
};

constexpr FieldSpec kRunlogFields[] = {{kDatum, "D"},       {kUra, "A8"},     {kUser, "A20"},
                                       {kLabelName, "A80"}, {kQuantity, "N"}, {kId, "N"}};
constexpr FieldSpec kRunlogxFields[] = {{kDatum, "D"},  {kUra, "A8"},        {kId, "N"},
                                        {kUser, "A20"}, {kLabelName, "A80"}, {kQuantity, "N"}};
constexpr FieldSpec kVarFields[] = {{kId, "N"},          {kSubid, "N"}, {kVarName, "A13"}, {kType, "S"},
                                    {kCurrValue, "A30"}, {kFlag, "S"},  {kStep, "S"},      {kQuantity, "N"}};

const FieldSpec* layout_fields(LogLayout layout) {
    return layout == LogLayout::kRunlogx ? kRunlogxFields : kRunlogFields;
}

// Key fields and the single-field secondary indexes in order of creation.
int key_count(LogLayout layout) {
    return layout == LogLayout::kRunlogx ? 3 : 2;
}
// The fields with a secondary index of their own (its number is the
// field's), in order of creation.
constexpr const char* kIndexedFields[] = {kUser, kLabelName, kQuantity, kId};

// The layout of a table whose "Id" is field `id_field`.
LogLayout layout_of_id(int id_field) {
    return id_field == layout_field(LogLayout::kRunlogx, kId) ? LogLayout::kRunlogx : LogLayout::kRunlog;
}

// The layout last seen of each print log, by the name it was opened with.
std::mutex g_layout_mutex;
std::map<std::string, LogLayout> g_layouts;

// Whether the engine opens the table on this index now; nothing stays open.
bool opens_now(const char* name, int indexId) {
    engine::TableHandle h = 0;
    if (engine::open_table(name, &h, indexId, 0) != 0) return false;
    engine::close_table(h);
    return true;
}

// A file of the table that holds no table: what a creation that failed
// before the table's fields were written leaves behind. It counts as
// missing: the table is offered and made anew (the engine replaces such a
// file). A file that is no table of the engine at all is not this.
bool holds_no_table(const char* name) {
    engine::TableHandle h = 0;
    const int result = engine::open_table(name, &h, 0, 0);
    if (result == 0) engine::close_table(h);
    return result == engine::kErrTableNotFound;
}

// The layout of an existing print log, from the number of its "Id" field.
int read_layout(const char* name, LogLayout& layout) {
    engine::TableHandle h = 0;
    int result = engine::open_table(name, &h, 0, 0);
    if (result != 0) return result;
    engine::FieldHandle id = 0;
    result = engine::field_handle(h, kId, &id);
    engine::close_table(h);
    if (result != 0) return result;
    layout = layout_of_id(id);
    return 0;
}

int create_fields(const char* name, const FieldSpec* fields, int count) {
    const char* names[8];
    const char* types[8];
    for (int i = 0; i < count; ++i) {
        names[i] = fields[i].name;
        types[i] = fields[i].type;
    }
    return engine::create_table(name, count, names, types);
}

int add_primary_key(const char* name, int count) {
    engine::FieldHandle fields[engine::kMaxKeyFields];
    for (int i = 0; i < count; ++i)
        fields[i] = static_cast<engine::FieldHandle>(i + 1);
    return engine::add_index(name, count, fields, engine::kIndexPrimary);
}

int add_secondary(const char* name, engine::FieldHandle field) {
    return engine::add_index(name, 1, &field, engine::kIndexSecondaryMaintained);
}

// Asks whether to create a missing table: true for Yes.
bool ask_create(unsigned text) {
    char question[kTextSize], caption[kTextSize];
    return win::MessageBox(nullptr, load_text(text, question), load_text(kTextError, caption),
                           win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES;
}

// The common course of CreateLogTable and CreateVarTable. `drop` drops the
// key and indexes (results ignored), `create` creates the table and
// protects it, `build` adds the key and indexes, `open` opens the object.
//
// The lock by name of the table is held from the moment the table is known
// to be there or about to be created until it is open: two programs that
// find it missing (or broken) at once create (or repair) it one after the
// other, and the second finds it working and only opens it. A table that
// another program was changing when the first open failed is not touched
// when it opens by the time the lock is held.
template <class Drop, class Create, class Build, class Open>
int create_or_repair(TZajem* z, const char* name, const char* password, int indexId, unsigned question, Drop drop,
                     Create create, Build build, Open open) {
    const bool submitted = password && password[0] && engine::submit_password(password) == 0;
    auto fail = [&](int code) {
        if (submitted) engine::withdraw_password(password);
        return code;
    };
    z->Close_File(0);
    int exists = 0;
    if (int result = engine::table_exists(name, &exists)) return fail(result);
    if (exists && holds_no_table(name)) exists = 0;
    if (!exists && !ask_create(question)) return fail(kDeclined);

    NameLock lock(name);
    // A lock that others held for as long as we waited belongs to programs
    // recording into the table one job after another: the table that looked
    // missing (or unopenable) was being created or repaired by the first of
    // them, and now it opens.
    if (lock.result() == engine::kErrLockTimeout && opens_now(name, indexId)) return open();
    if (lock.result() != 0) return fail(lock.result());
    if (int result = engine::table_exists(name, &exists)) return fail(result);
    if (exists && holds_no_table(name)) exists = 0;
    if (!exists) {
        drop();
        if (int result = create()) return fail(result);
        if (password && password[0]) {
            if (int result = engine::protect_table(name, password)) return fail(result);
        }
        if (int result = build(false)) return fail(result);
    } else if (!opens_now(name, indexId)) {
        drop();
        if (int result = build(true)) return fail(result);
        // A creation that failed before the protection leaves the table open
        // to anyone: it gets its password now.
        int has_password = 1;
        if (password && password[0] && engine::is_protected(name, &has_password) == 0 && !has_password) {
            if (int result = engine::protect_table(name, password)) return fail(result);
        }
    }
    return open();
}

}  // namespace

LogLayout known_layout(const char* name) {
    std::lock_guard<std::mutex> lock(g_layout_mutex);
    auto it = g_layouts.find(name);
    return it == g_layouts.end() ? own_layout() : it->second;
}

void remember_layout(const char* name, LogLayout layout) {
    std::lock_guard<std::mutex> lock(g_layout_mutex);
    g_layouts[name] = layout;
}

LogLayout own_layout() {
#ifdef RUNLOGX
    return LogLayout::kRunlogx;
#else
    return LogLayout::kRunlog;
#endif
}

int layout_field(LogLayout layout, const char* field) {
    if (!field) return 0;
    const FieldSpec* fields = layout_fields(layout);
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(fields[i].name, field) == 0) return i + 1;
    return 0;
}

int log_field(TZajem& z, const char* field) {
    engine::FieldHandle h = 0;
    if (!field || engine::field_handle(z.Handle, field, &h) != 0) return 0;
    return h < engine::kCompositeBase ? h : 0;
}

int OpenLogTable(TZajem* z, const char* name, int indexId) {
    z->Close_File(0);
    const std::string password = TablePassword();
    int result = z->Open_File(name, password.c_str(), 0, indexId, nullptr, 1);
    if (result != 0) result = CreateLogTable(z, name, password.c_str(), 0, indexId);
    return result;
}

int open_log_table_on(TZajem* z, const char* name, const char* field) {
    if (!name) return engine::kErrInvalidTableName;
    if (!field || !field[0]) return OpenLogTable(z, name, 0);
    const int guess = layout_field(known_layout(name), field);
    int result = OpenLogTable(z, name, guess);
    if (result != 0) return result;
    const LogLayout layout = layout_of_id(log_field(*z, kId));
    remember_layout(name, layout);
    const int actual = log_field(*z, field);
    if (actual == guess || actual == 0) return 0;
    return OpenLogTable(z, name, actual);
}

int CreateLogTable(TZajem* z, const char* name, const char* password, int askPassword, int indexId) {
    if (!z || !name) return engine::kErrInvalidTableName;
    LogLayout layout = own_layout();
    auto drop = [&] {
        engine::drop_index(name, 0);
        for (const char* field : kIndexedFields)
            engine::drop_index(name, layout_field(layout, field));
    };
    auto create = [&] { return create_fields(name, layout_fields(layout), 6); };
    auto build = [&](bool existing) {
        // An existing table keeps its own layout: its key and indexes are
        // those of the fields it has.
        if (existing) {
            if (int result = read_layout(name, layout)) return result;
        }
        if (int result = add_primary_key(name, key_count(layout))) return result;
        for (const char* field : kIndexedFields)
            if (int result = add_secondary(name, static_cast<engine::FieldHandle>(layout_field(layout, field))))
                return result;
        remember_layout(name, layout);
        return 0;
    };
    auto open = [&] { return z->Open_File(name, password, askPassword, indexId, nullptr, 1); };
    return create_or_repair(z, name, password, indexId, kTextLogNotFound, drop, create, build, open);
}

// ---- the variables table --------------------------------------------------

TVarTable::TVarTable(TWindowsObject* parent, const char* name) : TZajem(KindParadox, parent) {
    engine::FieldHandle by_name[2] = {1, 3};
    engine::FieldHandle by_type[2] = {1, 4};
    map_result = engine::map_composite_index(name, 2, by_name, kSOVariables, 0, &so_variables);
    if (map_result == 0) map_result = engine::map_composite_index(name, 2, by_type, kSOType, 0, &so_type);
    if (map_result != 0) so_variables = so_type = 0;
}

int TVarTable::order_index(int order) const {
    if (order == kVarOrderName) return so_variables;
    if (order == kVarOrderType) return so_type;
    return 0;
}

int OpenVarTable(TVarTable* v, const char* name, int order) {
    if (order < kVarOrderRecorded || order > kVarOrderType) return kDeclined;
    v->Close_File(0);
    const int indexId = v->order_index(order);
    const std::string password = TablePassword();
    int result = v->Open_File(name, password.c_str(), 0, indexId, nullptr, 0);
    if (result != 0) result = CreateVarTable(v, name, password.c_str(), 0, indexId, nullptr, 0);
    return result;
}

int CreateVarTable(TVarTable* v, const char* name, const char* password, int askPassword, int indexId,
                   const char* indexName, int openFlag) {
    if (!v || !name) return engine::kErrInvalidTableName;
    auto drop = [&] {
        engine::drop_index(name, 0);
        if (v->so_variables) engine::drop_index(name, v->so_variables);
        if (v->so_type) engine::drop_index(name, v->so_type);
    };
    auto create = [&] { return create_fields(name, kVarFields, 8); };
    auto build = [&](bool) {
        if (int result = add_primary_key(name, 2)) return result;
        for (int id : {v->so_variables, v->so_type}) {
            if (id == 0) continue;
            if (int result = add_secondary(name, static_cast<engine::FieldHandle>(id))) return result;
        }
        return 0;
    };
    auto open = [&] { return v->Open_File(name, password, askPassword, indexId, indexName, openFlag); };
    return create_or_repair(v, name, password, indexId, kTextVarsNotFound, drop, create, build, open);
}

int FindFirstVariable(TVarTable* v, long id, int order) {
    v->EmptyBuffer();
    v->Change_Field(kId, std::to_string(id).c_str(), 0);
    int index = v->order_index(order);
    if (index == 0) index = log_field(*v, kId);
    return v->Search_Rec(index, engine::kFindNearest);
}

int DeleteVariables(TVarTable* v, long id) {
    int result = FindFirstVariable(v, id, kVarOrderRecorded);
    if (result == engine::kErrEndOfTable) return engine::kErrEndOfTable;
    // The search leads to the first variable of the Id in the order the
    // table is open in; every order keeps an Id's variables together, and a
    // second search makes sure that none is left.
    while (result == 0 || result == engine::kErrRecordNotFound) {
        bool deleted = false;
        while (read_number(*v, kId, LONG_MIN) == id && v->Delete_Rec() == 0)
            deleted = true;
        if (!deleted) break;
        result = FindFirstVariable(v, id, kVarOrderRecorded);
    }
    return 1;
}

char* TypeText(int code, char* buf) {
    return load_text(kTextFirstType + static_cast<unsigned>(code >= 0 && code <= 9 ? code : 0), buf);
}

char* FlagText(int code, char* buf) {
    return load_text(kTextFirstFlag + static_cast<unsigned>(code >= 0 && code <= 2 ? code : 0), buf);
}

long read_number(TZajem& z, const char* field, long def) {
    char text[30] = "";
    if (z.Get_Rec_Field(field, sizeof text, text, 0) != 0) return def;
    double value = 0;
    Intl().ParseNumber(text, &value);
    if (!std::isfinite(value)) return def;
    value = std::trunc(value);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<long>(value);
}

int put_number(TZajem& z, const char* field, long value) {
    return z.Change_Field(field, std::to_string(value).c_str(), 0);
}

}  // namespace runlog
