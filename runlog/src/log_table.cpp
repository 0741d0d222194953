// The print log table as a model: open once, fields found once, whole
// records read and written.
#include "log_table.h"

#include "library.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace runlog {
namespace {

// The type letter of field h of the open table; 0 when it cannot be read.
char field_type_of(engine::TableHandle table, engine::FieldHandle h) {
    char type[8] = {};
    return h != 0 && engine::field_type(table, h, sizeof type, type) == 0 ? type[0] : 0;
}

// A whole number into a number field of the buffer, by the field's type.
int put_whole(engine::TableHandle table, engine::RecordHandle record, engine::FieldHandle h, long value) {
    switch (field_type_of(table, h)) {
        case 'N':
        case '$':
            return engine::put_double(record, h, static_cast<double>(value));
        case 'S':
            if (value < INT16_MIN || value > INT16_MAX) return engine::kErrInvalidArgument;
            return engine::put_short(record, h, static_cast<std::int16_t>(value));
        default:
            return engine::kErrInvalidFieldHandle;
    }
}

int put_text_unless_empty(engine::RecordHandle record, engine::FieldHandle h, const std::string& text) {
    return text.empty() ? 0 : engine::put_text(record, h, text.c_str());
}

std::string text_of(engine::RecordHandle record, engine::FieldHandle h) {
    char buf[256] = {};
    return engine::get_text(record, h, sizeof buf, buf) == 0 ? std::string(buf) : std::string();
}

}  // namespace

engine::FieldHandle LogFieldNumbers::of(const char* field) const {
    if (!field) return 0;
    const struct {
        const char* name;
        engine::FieldHandle number;
    } all[] = {{kDatum, datum}, {kUra, ura}, {kId, id}, {kUser, user}, {kLabelName, label}, {kQuantity, quantity}};
    for (const auto& f : all)
        if (std::strcmp(f.name, field) == 0) return f.number;
    return 0;
}

long buffer_number(engine::RecordHandle record, engine::FieldHandle field, long def) {
    double value = 0;
    if (field == 0 || engine::get_double(record, field, &value) != 0) {
        std::int16_t small = 0;
        if (field == 0 || engine::get_short(record, field, &small) != 0) return def;
        return small == engine::kBlankShort ? 0 : small;
    }
    if (engine::is_blank_double(value)) return 0;
    if (!std::isfinite(value)) return def;
    // Shown with no decimals by the record layer, then read back: rounded
    // to the nearest whole number.
    value = std::nearbyint(value);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<long>(value);
}

LogTable::LogTable(TWindowsObject* parent) : parent_(parent) {}

LogTable::~LogTable() {
    close();
}

bool LogTable::is_open() const {
    return open_;
}

void LogTable::close() {
    if (record_) engine::free_record(record_);
    if (table_) engine::close_table(table_);
    if (submitted_) engine::withdraw_password(password_.c_str());
    record_ = 0;
    table_ = 0;
    submitted_ = false;
    open_ = false;
}

// Opens the table on index_id with the password submitted; when it does not
// open, the record layer opens it as it always does (its error box, then the
// question whether to create it, or the repair), and then it is opened here.
int LogTable::open_on(const char* name, int index_id) {
    int result = engine::open_table(name, &table_, index_id, 1);
    if (result != 0) {
        table_ = 0;
        TZajem z(KindParadox, parent_);
        result = OpenLogTable(&z, name, index_id);
        z.Close_File(1);
        if (result != 0) return result;
        result = engine::open_table(name, &table_, index_id, 1);
        if (result != 0) {
            table_ = 0;
            return result;
        }
    }
    result = engine::new_record(table_, &record_);
    if (result != 0) record_ = 0;
    return result;
}

void LogTable::resolve_fields() {
    LogFieldNumbers f;
    const struct {
        const char* name;
        engine::FieldHandle* number;
    } all[] = {{kDatum, &f.datum}, {kUra, &f.ura},         {kId, &f.id},
               {kUser, &f.user},   {kLabelName, &f.label}, {kQuantity, &f.quantity}};
    for (const auto& one : all) {
        engine::FieldHandle h = 0;
        if (engine::field_handle(table_, one.name, &h) == 0 && h < engine::kCompositeBase) *one.number = h;
    }
    fields_ = f;
    layout_ = f.id == layout_field(LogLayout::kRunlogx, kId) ? LogLayout::kRunlogx : LogLayout::kRunlog;
}

int LogTable::open(const char* name, const char* order) {
    close();
    if (!name) return engine::kErrInvalidTableName;
    const bool by_field = order && order[0];
    // The index of a field has the field's number; the layout last seen of
    // this log gives the number to try first.
    const int guess = by_field ? layout_field(known_layout(name), order) : 0;
    password_ = TablePassword();
    submitted_ = !password_.empty() && engine::submit_password(password_.c_str()) == 0;
    int result = open_on(name, guess);
    if (result == 0) {
        resolve_fields();
        remember_layout(name, layout_);
        const int actual = by_field ? fields_.of(order) : 0;
        if (actual != guess && actual != 0) {
            engine::free_record(record_);
            engine::close_table(table_);
            record_ = 0;
            table_ = 0;
            result = open_on(name, actual);
        }
    }
    open_ = result == 0;
    if (!open_) close();
    return result;
}

int LogTable::read(LogRecord& rec) {
    if (int result = engine::read_record(table_, record_)) return result;
    LogRecord r;
    if (fields_.datum) engine::get_date(record_, fields_.datum, &r.date);
    if (fields_.ura) r.time = text_of(record_, fields_.ura);
    r.id = buffer_number(record_, fields_.id, 0);
    if (fields_.user) r.user = text_of(record_, fields_.user);
    if (fields_.label) r.label = text_of(record_, fields_.label);
    r.quantity = buffer_number(record_, fields_.quantity, 0);
    rec = std::move(r);
    return 0;
}

int LogTable::fill(const LogRecord& rec) {
    const engine::TableHandle t = table_;
    const engine::RecordHandle b = record_;
    int result = engine::blank_record(b);
    // Nothing is put into "Datum" when it is not a date field.
    if (result == 0 && field_type_of(t, fields_.datum) == 'D') result = engine::put_date(b, fields_.datum, rec.date);
    if (result == 0) result = put_text_unless_empty(b, fields_.ura, rec.time);
    if (result == 0) result = put_text_unless_empty(b, fields_.user, rec.user);
    if (result == 0) result = put_text_unless_empty(b, fields_.label, rec.label);
    if (result == 0) result = put_whole(t, b, fields_.quantity, rec.quantity);
    if (result == 0) result = put_whole(t, b, fields_.id, rec.id);
    return result;
}

int LogTable::append() {
    return engine::insert_record(table_, record_);
}

int LogTable::update() {
    return engine::update_record(table_, record_);
}

int LogTable::remove() {
    return engine::delete_record(table_);
}

long LogTable::last_id() {
    const int result = engine::last_record(table_);
    if (result == engine::kErrEndOfTable || result == engine::kErrEmptyTable) return 0;
    if (result != 0 || engine::read_record(table_, record_) != 0) return -1;
    return buffer_number(record_, fields_.id, -1);
}

int LogTable::find_id(long id) {
    int result = engine::blank_record(record_);
    if (result == 0) result = put_whole(table_, record_, fields_.id, id);
    if (result == 0) result = engine::find_field(table_, record_, fields_.id, engine::kFindFirst);
    return result;
}

}  // namespace runlog
