// A minimal reader of dBASE data files (see dbf_reader.h).

#include "dbf_reader.h"

#include <tarvello/idxkit/dbf_header.h>

#include <strings.h>
#include <cctype>
#include <cstring>

bool DbfReader::open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
        error_ = "cannot open " + path;
        return false;
    }
    // The header and descriptors through the decoder that the record
    // source uses too: a file that it refuses is refused here.
    std::vector<unsigned char> head(idxkit::dbf::kHeaderSize);
    std::size_t got = std::fread(head.data(), 1, head.size(), file_.get());
    if (got == head.size()) {
        head.resize(idxkit::dbf::header_bytes_wanted(head.data()));
        got += std::fread(head.data() + got, 1, head.size() - got, file_.get());
    }
    const idxkit::dbf::Layout layout = idxkit::dbf::decode(head.data(), got);
    if (!layout.ok()) {
        error_ = path + ": " + idxkit::dbf::fault_text(layout.fault);
        return false;
    }
    records_ = static_cast<long>(layout.records);
    language_driver_ = layout.language_driver;
    header_len_ = layout.header_length;
    record_len_ = layout.record_length;
    fields_.clear();
    for (const idxkit::dbf::Field& d : layout.fields) {
        Field f;
        f.name = d.name;
        f.type = d.type;
        f.length = d.length;
        f.decimals = d.decimals;
        f.offset = d.offset + 1;  // behind the deletion flag
        fields_.push_back(f);
    }
    return true;
}

bool DbfReader::key_fields(const std::string& expression, std::vector<int>& out) {
    out.clear();
    size_t start = 0;
    // With "<=" the empty piece behind a trailing plus is looked up too: "A+" reaches start 2 at
    // size 2 instead of passing as "A".
    while (start <= expression.size()) {
        size_t plus = expression.find('+', start);
        std::string name = expression.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
            name.erase(0, 1);
        int found = -1;
        // The search runs to the end, so of two fields with the same name the later one is taken.
        for (size_t i = 0; i < fields_.size(); ++i)
            if (strcasecmp(fields_[i].name.c_str(), name.c_str()) == 0) found = static_cast<int>(i);
        if (found < 0) {
            error_ = "no field " + name;
            return false;
        }
        out.push_back(found);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return true;
}

unsigned DbfReader::key_length(const std::vector<int>& fields) const {
    unsigned n = 0;
    for (int i : fields)
        n += fields_[static_cast<size_t>(i)].length;
    return n;
}

bool DbfReader::key(long recno, const std::vector<int>& fields, std::string& out) {
    if (recno < 1 || recno > records_) return false;
    record_.resize(record_len_);
    // Record numbers start at 1: with a header of 97 bytes and records of 20, record 3 begins at
    // 97 + 2 * 20 = 137.
    long at = static_cast<long>(header_len_) + (recno - 1) * static_cast<long>(record_len_);
    if (std::fseek(file_.get(), at, SEEK_SET) != 0 ||
        std::fread(record_.data(), 1, record_len_, file_.get()) != record_len_)
        return false;
    out.clear();
    for (int i : fields) {
        const Field& f = fields_[static_cast<size_t>(i)];
        out.append(record_, f.offset, f.length);
    }
    return true;
}
