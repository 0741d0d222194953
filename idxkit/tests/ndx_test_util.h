// Helpers of the NDX tests: walking an index into a list, raw file edits,
// and the keys of a data file read by python3-dbf (an independent reader).
#pragma once

#include <tarvello/idxkit/ndx.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ndx_test {

using Entry = std::pair<std::string, long>;  // key bytes, record number

inline std::string key_of(const NdxTag& t) {
    return std::string(t.key() + 8, static_cast<size_t>(t.header.key_len));
}

// Every entry from top() on with skip(1); an empty index gives none.
inline std::vector<Entry> walk_forward(NdxTag& t) {
    std::vector<Entry> out;
    EXPECT_EQ(t.top(), 0);
    if (t.eof()) return out;
    do {
        out.emplace_back(key_of(t), t.recno());
    } while (t.skip(1) == 1);
    return out;
}

// Every entry from bottom() on with skip(-1), in ascending order.
inline std::vector<Entry> walk_backward(NdxTag& t) {
    std::vector<Entry> out;
    EXPECT_EQ(t.bottom(), 0);
    if (t.eof()) return out;
    do {
        out.emplace_back(key_of(t), t.recno());
    } while (t.skip(-1) == -1);
    return std::vector<Entry>(out.rbegin(), out.rend());
}

// The independent check's first fault, "" when sound. Files of this
// library also keep equal keys in ascending record number (strict).
inline std::string check_file(const std::string& path, bool strict = true) {
    std::string fault;
    NdxCheckStats stats;
    int r = ndx_check(path.c_str(), fault, &stats);
    if (r < 0) return "cannot read " + path;
    if (r == 0 && strict && stats.unordered_equal_keys) return "equal keys not in ascending record number";
    return fault;
}

// Overwrites bytes of a file at an offset.
inline void patch(const std::string& path, long offset, const std::string& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string le32(long v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<unsigned long>(v) >> (8 * i)) & 0xff);
    return s;
}

inline std::string le16(long v) {
    return le32(v).substr(0, 2);
}

// Record number -> the bytes of the given fields concatenated, as python3-dbf
// reads the data file.
inline std::map<long, std::string> dbf_keys(const std::string& dbf, const std::vector<std::string>& fields) {
    std::string list;
    for (const auto& f : fields)
        list += "'" + f + "',";
    std::string cmd =
        "/usr/bin/python3 -c \"import dbf,sys\n"
        "t=dbf.Table(sys.argv[1]); t.open()\n"
        "for i,r in enumerate(t):\n"
        " print(i+1, b''.join(bytes(r._data[t._meta[f][1]:t._meta[f][3]]) for f in [" +
        list + "]).hex())\" '" + dbf + "'";
    std::map<long, std::string> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    long recno;
    char hex[1024];
    while (std::fscanf(p, "%ld %1023s", &recno, hex) == 2) {
        std::string bytes;
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
            bytes.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
        out[recno] = bytes;
    }
    pclose(p);
    return out;
}

}  // namespace ndx_test
