// MDX files of dBASE 7 (tag table entries of 43 bytes, header byte 26): a
// copy of dBASE Plus's engineer.MDX keeps its layout and stays sound while
// keys are added to and removed from a tag, and its other tag is untouched.
#include "mdx_testing.h"
#include "samples_dir.h"

#include <tarvello/idxkit/mdx.h>

using namespace mdx_testing;

namespace {

class MdxLevel7 : public MdxDir {};

TEST_F(MdxLevel7, TagsAreMaintainedInPlace) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_writable(sample_file("more", "dbaseplus/engineer.MDX"), "engineer.MDX");
    const auto original = read_bytes(path);
    std::vector<std::pair<std::string, long>> numbers;
    {
        MdxIndex mdx(path.c_str());
        ASSERT_EQ(mdx.open_ok, 1);
        EXPECT_EQ(mdx.tag_entry_len(), 43);
        ASSERT_EQ(mdx.tag_count(), 2);
        MdxTag* numbers_tag = mdx.tag("ENGINEER_NO");
        MdxTag* names = mdx.tag("LASTNAME");
        ASSERT_NE(numbers_tag, nullptr);
        ASSERT_NE(names, nullptr);
        numbers = walk(*numbers_tag);
        for (int i = 0; i < 300; ++i) {
            const std::string k = pad("Name" + std::to_string(i * 7 % 300), 20);
            ASSERT_EQ(names->add(StrSpan(k.data(), 20), 100 + i), 0) << i;
        }
        for (int i = 0; i < 300; i += 3) {
            const std::string k = pad("Name" + std::to_string(i * 7 % 300), 20);
            ASSERT_EQ(names->remove(StrSpan(k.data(), 20), 100 + i), 0) << i;
        }
        ASSERT_EQ(mdx.close(), 0);
    }
    MdxCheckReport report;
    ASSERT_TRUE(sound(path, &report));
    ASSERT_EQ(report.tags.size(), 2u);
    EXPECT_EQ(report.tags[1].name, "LASTNAME");
    EXPECT_EQ(report.tags[1].keys, 6 + 200);
    const auto changed = read_bytes(path);
    EXPECT_EQ(changed[26], 43);
    // The tag table is as dBASE Plus wrote it.
    EXPECT_TRUE(std::equal(original.begin() + 512, original.begin() + 512 + 43 * 3, changed.begin() + 512));
    MdxIndex again(path.c_str());
    ASSERT_EQ(again.open_ok, 1);
    EXPECT_EQ(walk(*again.tag("ENGINEER_NO")), numbers);
    EXPECT_EQ(walk(*again.tag("LASTNAME")).size(), 206u);
}

}  // namespace
