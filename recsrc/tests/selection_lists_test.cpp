// What the selection dialogs list, read without a dialog.
#include "fixture.h"

#include "../src/selection_lists.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

using namespace recsrc_test;

namespace {

// Flattens each item to "name|description|id|noIndexFile", so a whole list compares in one
// assertion and a mismatch prints as readable text. An empty description leaves two bars together,
// as in "F2||2|0".
std::vector<std::string> lines(const std::vector<recsrc::IndexItem>& items) {
    std::vector<std::string> lines;
    for (const auto& i : items)
        lines.push_back(i.name + "|" + i.description + "|" + std::to_string(i.id) + "|" +
                        std::to_string(i.noIndexFile));
    return lines;
}

}  // namespace

TEST(SelectionLists, IndexesOfAnEngineTableUnderEveryNameOfIt) {
    ASSERT_EQ(engine::start("recsrc-lists", 2), 0);
    TempDir dir;
    // 105 fields: the descriptor of field 105 has three digits (.x105).
    std::vector<std::string> names, types;
    // Field 3 is the only memo field; the counts and positions checked below depend on that.
    for (int f = 1; f <= 105; ++f) {
        names.push_back("F" + std::to_string(f));
        types.push_back(f == 3 ? "M" : "A5");
    }
    // These arrays point into the strings of names and types, so neither vector may change until
    // create_table has returned.
    std::vector<const char*> n, t;
    for (int f = 0; f < 105; ++f) {
        n.push_back(names[static_cast<std::size_t>(f)].c_str());
        t.push_back(types[static_cast<std::size_t>(f)].c_str());
    }
    const std::string table = dir.file("wide");
    ASSERT_EQ(engine::create_table(table.c_str(), 105, n.data(), t.data()), 0);
    engine::FieldHandle key = 1;
    ASSERT_EQ(engine::add_index(table.c_str(), 1, &key, engine::kIndexPrimary), 0);
    // Field 105 is indexed before field 2, yet the list expected below has F2 first: the order
    // must not follow creation.
    for (engine::FieldHandle f : {engine::FieldHandle(105), engine::FieldHandle(2)})
        ASSERT_EQ(engine::add_index(table.c_str(), 1, &f, engine::kIndexSecondaryMaintained), 0);
    // The composite index runs over field 4 and then field 2. Its number comes back in composite
    // and serves as the expected id.
    engine::FieldHandle pair[] = {4, 2};
    int composite = 0;
    ASSERT_EQ(engine::map_composite_index(table.c_str(), 2, pair, "F4F2", 0, &composite), 0);
    engine::FieldHandle c = static_cast<engine::FieldHandle>(composite);
    ASSERT_EQ(engine::add_index(table.c_str(), 1, &c, engine::kIndexSecondaryMaintained), 0);
    const recsrc::IndexTexts texts{"Primary index", "one field", "indexed"};
    const std::string id = std::to_string(composite);

    // The bare name, the name with extension and the upper-case spelling must all give the same
    // lists.
    for (const std::string& name : {table, table + ".db", dir.file("WIDE.DB")}) {
        SCOPED_TRACE(name);
        TZajem z(KindParadox, nullptr);
        ASSERT_EQ(z.Open_File(name.c_str(), "", 0, 0, nullptr, 0), 0);
        EXPECT_EQ(lines(recsrc::list_indexes(z, name, false, texts)),
                  (std::vector<std::string>{"F2||2|0", "F105||105|0", "Primary index|(F1)|-1|0",
                                            "F4F2|(F4+F2)|" + id + "|0"}));
        std::vector<recsrc::IndexItem> perField = recsrc::list_indexes(z, name, true, texts);
        ASSERT_EQ(perField.size(), 104u + 2u);  // the memo field is left out
        // F1 carries the primary index but still expects id 0 and noIndexFile 1, since it has no
        // index of its own.
        EXPECT_EQ(lines({perField[0], perField[1], perField[2]}),
                  (std::vector<std::string>{"F1||0|1", "F2|(indexed)|2|0", "F4||0|1"}));
        EXPECT_EQ(lines({perField[103]}), std::vector<std::string>{"F105|(indexed)|105|0"});
        // With F3 left out, position 2 holds F4.
        EXPECT_EQ(recsrc::displayable_fields(z).size(), 104u);
        EXPECT_EQ(recsrc::displayable_fields(z)[2].name, "F4");
        EXPECT_EQ(recsrc::displayable_fields(z)[2].type, "A5");
        z.Close_File(0);
    }
    engine::stop();
}
