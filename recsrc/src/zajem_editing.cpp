// Editing engine tables through the record buffer. dBASE files are only
// read: every operation here answers 1000 for them.
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

#include <string>
#include <vector>

using namespace recsrc;

namespace {

int PutPart(TZajem& z, engine::FieldHandle h, const std::string& text)
{
    char type[10] = {};
    int result = engine::field_type(z.Handle, h, sizeof type, type);
    if (result != 0) return z.LastError = static_cast<std::int16_t>(result);
    return z.String_To_Field(text.c_str(), type[0], h);
}

}  // namespace

int TZajem::Change_Field(const char* field, const char* value, int isKey)
{
    if (Kind != kParadox) return ErrKindUnsupported;
    if (!value || !value[0]) return 0;
    if (isKey) {
        std::vector<std::string> parts = SplitKeyValue(value);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            int result = PutPart(*this, static_cast<engine::FieldHandle>(k + 1), parts[k]);
            if (result != 0) return result;
        }
        return 0;
    }
    engine::FieldHandle h = 0;
    int result = engine::field_handle(Handle, field ? field : "", &h);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    if (h < engine::kCompositeBase) return PutPart(*this, h, value);

    std::string file;
    result = CompositeIndexFile(*this, h, file);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    char indexName[engine::kNameBufferSize] = {};
    int count = 0, caseFlag = 0, id = 0;
    engine::FieldHandle fields[engine::kMaxKeyFields] = {};
    result = engine::describe_index_file(file.c_str(), indexName, &count, &caseFlag, fields, &id);
    if (result != 0) return LastError = static_cast<std::int16_t>(result);
    std::vector<std::string> parts = SplitKeyValue(value);
    for (std::size_t k = 0; k < parts.size() && static_cast<int>(k) < count && k < engine::kMaxKeyFields; ++k) {
        result = PutPart(*this, fields[k], parts[k]);
        if (result != 0) return result;
    }
    return 0;
}

namespace {

int WithMessage(TZajem& z, int result)
{
    z.LastError = static_cast<std::int16_t>(result);
    if (result != 0) ShowError(result);
    return result;
}

}  // namespace

int TZajem::Add_Rec()
{
    if (Kind != kParadox) return ErrKindUnsupported;
    return WithMessage(*this, engine::insert_record(Handle, RecHandle));
}

int TZajem::Update_Rec()
{
    if (Kind != kParadox) return ErrKindUnsupported;
    return WithMessage(*this, engine::update_record(Handle, RecHandle));
}

int TZajem::Delete_Rec()
{
    if (Kind != kParadox) return ErrKindUnsupported;
    return LastError = static_cast<std::int16_t>(engine::delete_record(Handle));
}

int TZajem::EmptyBuffer()
{
    if (Kind != kParadox) return ErrKindUnsupported;
    return engine::blank_record(RecHandle);
}

int TZajem::Empty_File()
{
    if (Kind != kParadox || !Name) return ErrKindUnsupported;
    return engine::empty_table(Name);
}
