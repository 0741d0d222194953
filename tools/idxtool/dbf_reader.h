// A minimal reader of dBASE data files for idxtool: the header, the field
// descriptors and the raw bytes of fields by record number. Enough to build
// and verify index keys; not a general DBF library.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class DbfReader {
public:
    struct Field {
        std::string name;  // up to the first zero byte of the descriptor
        char type = 0;
        unsigned offset = 0;  // within the record, behind the deletion flag
        unsigned length = 0;
        unsigned decimals = 0;
    };

    // Opens the file and reads its header and field descriptors. false with
    // error() set when the file cannot be read or its header is not sound.
    bool open(const std::string& path);
    const std::string& error() const { return error_; }

    long records() const { return records_; }
    // The language driver byte (header offset 29): the code page of the text.
    unsigned char language_driver() const { return language_driver_; }
    const std::vector<Field>& fields() const { return fields_; }

    // Resolves a key expression of field names joined by "+" (names match
    // ignoring case) into field indexes; false with error() set otherwise.
    bool key_fields(const std::string& expression, std::vector<int>& out);
    // The bytes of the given fields of record recno (1-based), concatenated.
    // false when the record cannot be read.
    bool key(long recno, const std::vector<int>& fields, std::string& out);
    // Sum of the lengths of the given fields.
    unsigned key_length(const std::vector<int>& fields) const;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string error_;
    long records_ = 0;
    unsigned char language_driver_ = 0;
    unsigned header_len_ = 0;
    unsigned record_len_ = 0;
    std::vector<Field> fields_;
    std::string record_;
};
