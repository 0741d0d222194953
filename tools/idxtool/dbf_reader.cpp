// A minimal reader of dBASE data files (see dbf_reader.h).

#include "dbf_reader.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

unsigned le16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

unsigned long le32(const unsigned char* p)
{
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

} // namespace

bool DbfReader::open(const std::string& path)
{
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) {
        error_ = "cannot open " + path;
        return false;
    }
    unsigned char h[32];
    if (std::fread(h, 1, sizeof h, file_.get()) != sizeof h) {
        error_ = path + ": shorter than a data file header";
        return false;
    }
    records_ = static_cast<long>(le32(h + 4));
    language_driver_ = h[29];
    header_len_ = le16(h + 8);
    record_len_ = le16(h + 10);
    if (header_len_ < 33 || record_len_ < 1 || records_ < 0) {
        error_ = path + ": not a dBASE data file header";
        return false;
    }
    unsigned offset = 1;
    for (unsigned at = 32; at + 32 <= header_len_; at += 32) {
        unsigned char d[32];
        if (std::fread(d, 1, 1, file_.get()) != 1)
            break;
        if (d[0] == 0x0D)
            break;
        if (std::fread(d + 1, 1, 31, file_.get()) != 31)
            break;
        Field f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        if (f.type == 'C')
            f.length |= unsigned(d[17]) << 8;  // long character fields
        f.offset = offset;
        offset += f.length;
        fields_.push_back(f);
    }
    if (fields_.empty() || offset > record_len_) {
        error_ = path + ": field descriptors do not fit the record length";
        return false;
    }
    return true;
}

bool DbfReader::key_fields(const std::string& expression, std::vector<int>& out)
{
    out.clear();
    size_t start = 0;
    while (start <= expression.size()) {
        size_t plus = expression.find('+', start);
        std::string name = expression.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
            name.erase(0, 1);
        int found = -1;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (strcasecmp(fields_[i].name.c_str(), name.c_str()) == 0)
                found = static_cast<int>(i);
        if (found < 0) {
            error_ = "no field " + name;
            return false;
        }
        out.push_back(found);
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    return true;
}

unsigned DbfReader::key_length(const std::vector<int>& fields) const
{
    unsigned n = 0;
    for (int i : fields)
        n += fields_[static_cast<size_t>(i)].length;
    return n;
}

bool DbfReader::key(long recno, const std::vector<int>& fields, std::string& out)
{
    if (recno < 1 || recno > records_)
        return false;
    record_.resize(record_len_);
    long at = static_cast<long>(header_len_) + (recno - 1) * static_cast<long>(record_len_);
    if (std::fseek(file_.get(), at, SEEK_SET) != 0
        || std::fread(record_.data(), 1, record_len_, file_.get()) != record_len_)
        return false;
    out.clear();
    for (int i : fields) {
        const Field& f = fields_[static_cast<size_t>(i)];
        out.append(record_, f.offset, f.length);
    }
    return true;
}
