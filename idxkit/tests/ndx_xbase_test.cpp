// NDX files that the library maintains, read by Perl's XBase::Index: over
// character keys (duplicates, blanks), numbers (negatives among them) and
// dates (day numbers, blank dates 0), added in random order, a third
// removed and some added again, 1 000 and 50 000 records. The reader lists
// exactly the entries, record numbers and order of our walk, numbers and
// dates by value; the checker finds the file sound.
#include "ndx_test_util.h"
#include "test_dir.h"
#include "xbase_oracle.h"

#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/ndx_check.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Dates share the numeric file format: the test creates their index with number_keys, and only
// character keys take the other branch.
enum class Keys { character, number, date };

struct NdxCase {
    const char* name;
    Keys keys;
    long records;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case by name instead
// of dumping its bytes.
void PrintTo(const NdxCase& c, std::ostream* os) {
    *os << c.name;
}

// The key of a record (key_len bytes: 12 characters, or an 8-byte double).
std::string key_of(Keys keys, long recno) {
    std::string key(8, '\0');
    switch (keys) {
        // Record 1 gives 7919 % 613 = 563, so "K563", and record 614 gives the same key. Multiples
        // of 613 get a blank key. The digits are not zero-padded, so "K10" sorts before "K2".
        case Keys::character: {
            const long v = (recno * 7919) % 613;
            std::string k = v == 0 ? std::string() : "K" + std::to_string(v);
            k.resize(12, ' ');
            return k;
        }
        // Values run from -100.00 to 200.00; record 1 gives (7907 - 10000) / 100 = -20.93. They
        // repeat after 30001 records, so the 1000-record case has no equal numbers and the
        // 50000-record case does.
        case Keys::number:
            NdxIndex::number_key(((recno * 7907) % 30001 - 10000) / 100.0, NdxHeader::number_keys, key.data());
            return key;
        // Each fortieth record is blank, which gives 25 equal keys in 1000 records. The others
        // take day numbers from 2440000 to 2459999; record 1 gets 2440389.
        case Keys::date: {
            unsigned char day[8];
            if (recno % 40 == 0) {
                idxkit::date_key("        ", 0, day);
            } else {
                const Date d(2440000 + (recno * 389) % 20000);
                EXPECT_TRUE(idxkit::date_key(d.ptr(), 0, day));
            }
            // The date key passes through a double, because the index stores it in the byte layout
            // of number_key.
            NdxIndex::number_key(idxkit::double_key(day), NdxHeader::number_keys, key.data());
            return key;
        }
    }
    return key;
}

class NdxXbase : public TestDir, public ::testing::WithParamInterface<NdxCase> {};

TEST_P(NdxXbase, MaintainedFileReadsTheSameThroughPerl) {
    SKIP_WITHOUT_XBASE();
    const NdxCase& c = GetParam();
    const bool character = c.keys == Keys::character;
    const int key_len = character ? 12 : 8;
    const std::string path = at("MAINT.NDX");
    ASSERT_EQ(NdxIndex::create(path.c_str(), key_len, 0, "KEY",
                               character ? NdxHeader::character_keys : NdxHeader::number_keys),
              0);
    std::vector<long> order(static_cast<std::size_t>(c.records));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<long>(i) + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    // The caller's holder owns the key bytes, so they outlive this call while add or remove uses
    // the span. The next call with the same holder overwrites them.
    const auto span = [&](long recno, std::string& holder) {
        holder = key_of(c.keys, recno);
        return StrSpan(holder.data(), static_cast<unsigned>(key_len));
    };
    {
        NdxIndex index(path.c_str());
        ASSERT_TRUE(index.open_ok);
        std::string k;
        for (long r : order)
            ASSERT_EQ(index.add(span(r, k), r), 0) << r;
        for (std::size_t i = 0; i < order.size(); i += 3)
            ASSERT_EQ(index.remove(span(order[i], k), order[i]), 0) << order[i];
        // Steps of 9 land on positions that the steps of 3 removed, so no pair is added twice,
        // which add would refuse. Of 1000 records 334 go and 112 return, leaving 778.
        for (std::size_t i = 0; i < order.size(); i += 9)
            ASSERT_EQ(index.add(span(order[i], k), order[i]), 0) << order[i];
        // Closed before the checker and Perl open the file by its path.
        ASSERT_EQ(index.close(), 0);
    }
    EXPECT_EQ(ndx_test::check_file(path), "");
    NdxIndex index(path.c_str());
    ASSERT_TRUE(index.open_ok);
    std::string ours;
    for (const auto& [key, recno] : ndx_test::walk_forward(index))
        ours += character ? xbase_oracle::hex_line(recno, key.data(), key.size())
                          : xbase_oracle::number_line(recno, NdxIndex::key_number(key.data(), NdxHeader::number_keys));
    const std::string theirs = xbase_oracle::entries(path, character ? 'C' : 'N');
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), '\n'), std::count(ours.begin(), ours.end(), '\n'));
    // Comparing inside EXPECT_TRUE keeps a failure to one line instead of printing both whole
    // listings.
    EXPECT_TRUE(theirs == ours) << "the reader's first line: " << theirs.substr(0, theirs.find('\n'));
}

INSTANTIATE_TEST_SUITE_P(Keys, NdxXbase,
                         ::testing::Values(NdxCase{"character1000", Keys::character, 1000},
                                           NdxCase{"character50000", Keys::character, 50000},
                                           NdxCase{"number1000", Keys::number, 1000},
                                           NdxCase{"number50000", Keys::number, 50000},
                                           NdxCase{"date1000", Keys::date, 1000},
                                           NdxCase{"date50000", Keys::date, 50000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
