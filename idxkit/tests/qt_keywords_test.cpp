// Programs built on Qt include these headers after Qt's, whose keywords are
// macros: every public header must compile with them defined as Qt defines
// them (no member or parameter named slots, signals or emit).
#define slots
#define signals public
#define emit

#include <tarvello/idxkit/idxkit.h>

#include <gtest/gtest.h>

TEST(QtKeywords, PublicHeadersCompileWithQtsKeywordMacros) {
    EXPECT_EQ(NtxBlock::page_size, 1024);
}
