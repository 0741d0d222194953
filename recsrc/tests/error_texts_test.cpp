/*
 * Pins the texts that error_text gives for known, internal and unknown codes, and how long the
 * text built for an internal error stays valid.
 */
#include "../src/error_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using recsrc::error_text;

TEST(ErrorTexts, KnownAndUnknownCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {10, "Sharing violation"},
        {11, "Sharing violation"},
        {21, "Insufficient password rights"},
        {97, "Key violation"},
        {101, "End of table"},
        {118, "Table is busy"},
        {121, "Secondary index was not found"},
        {137, "Timed out trying to get a lock"},
        {200, "Internal error no: 200"},
        {213, "Internal error no: 213"},
        {251, "Undefined errorcode"},
        {1000, "Undefined errorcode"},
        {1001, "Undefined errorcode"},
        {-1, "Undefined errorcode"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(error_text(c.code), c.text) << c.code;
}

// The second call overwrites the text of the first, so first reads 202 although it was asked for
// 201. A caller that needs such a text beyond the next internal code must copy it.
TEST(ErrorTexts, InternalErrorsShareOneBuffer) {
    const char* first = error_text(201);
    const char* second = error_text(202);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Internal error no: 202");
}

}  // namespace
