// Editing engine tables through the record buffer. dBASE files are only
// read: every operation here answers 1000 for them.
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

#include <string>
#include <vector>

using namespace recsrc;

namespace {

// Looks up the field's type letter first, because String_To_Field chooses its conversion by that
// letter. The text gets only as far as the record buffer; Add_Rec or Update_Rec has to follow
// before the table changes.
int put_part(TZajem& z, engine::FieldHandle h, const std::string& text) {
    char type[10] = {};
    int result = engine::field_type(z.Handle, h, sizeof type, type);
    if (result != 0) return z.LastError = static_cast<std::int16_t>(result);
    return z.String_To_Field(text.c_str(), type[0], h);
}

}  // namespace

int TZajem::Change_Field(const char* field, const char* value, int isKey) {
    if (Kind != kParadox) return ErrKindUnsupported;
    // An empty value counts as success and leaves the buffer as it was, so this call cannot blank
    // a field.
    if (!value || !value[0]) return 0;
    if (isKey) {
        // Key parts go to fields 1, 2 and so on: "12;Smith" puts 12 in field 1 and Smith in field
        // 2. The first failure ends the loop, and parts stored before it stay in the buffer.
        std::vector<std::string> parts = split_key_value(value);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            int result = put_part(*this, static_cast<engine::FieldHandle>(k + 1), parts[k]);
            if (result != 0) return result;
        }
        return 0;
    }
    engine::FieldHandle h = 0;
    int result = engine::field_handle(Handle, field ? field : "", &h);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    // Handles from kCompositeBase up stand for composite indexes, whose member fields must first
    // be read from the descriptor file.
    if (h < engine::kCompositeBase) return put_part(*this, h, value);

    std::string file;
    result = composite_index_file(*this, h, file);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    char indexName[engine::kNameBufferSize] = {};
    int count = 0, case_flag = 0, id = 0;
    engine::FieldHandle fields[engine::kMaxKeyFields] = {};
    result = engine::describe_index_file(file.c_str(), indexName, &count, &case_flag, fields, &id);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    std::vector<std::string> parts = split_key_value(value);
    // Parts beyond the index's field count are ignored, and fields without a part keep their
    // buffer content.
    for (std::size_t k = 0; k < parts.size() && static_cast<int>(k) < count && k < engine::kMaxKeyFields; ++k) {
        result = put_part(*this, fields[k], parts[k]);
        if (result != 0) return result;
    }
    return 0;
}

namespace {

// Stores success too, so a good call clears an earlier LastError.
int with_message(TZajem& z, int result) {
    z.LastError = static_cast<std::int16_t>(result);
    if (result != 0) show_error(result);
    return result;
}

}  // namespace

int TZajem::Add_Rec() {
    if (Kind != kParadox) return ErrKindUnsupported;
    return with_message(*this, engine::insert_record(Handle, RecHandle));
}

int TZajem::Update_Rec() {
    if (Kind != kParadox) return ErrKindUnsupported;
    return with_message(*this, engine::update_record(Handle, RecHandle));
}

// Acts on the table's current record, not on the buffer, and leaves telling the user to the
// caller, unlike Add_Rec and Update_Rec.
int TZajem::Delete_Rec() {
    if (Kind != kParadox) return ErrKindUnsupported;
    return LastError = static_cast<std::int16_t>(engine::delete_record(Handle));
}

int TZajem::EmptyBuffer() {
    if (Kind != kParadox) return ErrKindUnsupported;
    return engine::blank_record(RecHandle);
}

// Works by table name instead of the open handle, hence the check of Name; LastError stays
// unchanged.
int TZajem::Empty_File() {
    if (Kind != kParadox || !Name) return ErrKindUnsupported;
    return engine::empty_table(Name);
}
