// Where the library's dialogs and strings come from.
#include <tarvello/platform/owl/module.h>
#include <tarvello/recsrc/zajem.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(TModule* module, unsigned id)
{
    char buf[128] = {};
    if (module) module->LoadString(id, buf, sizeof buf);
    return buf;
}

}  // namespace

TEST(ResModule, OwnResourcesOrRespack)
{
    TModule* own = _GetResModule();  // the start value: own resources
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), "RecSrc");
    EXPECT_EQ(own->Status, 0);
    EXPECT_EQ(Text(own, 1178), "Primary index");
    EXPECT_EQ(Text(own, 1182), "Searching filter specified is not strict enough! Only first 100 records read!");
    for (const char* name : {"FIELDSDLG", "INDEXDLG", "PASSDLG"}) EXPECT_NE(own->Dialog(name), nullptr) << name;
    EXPECT_NE(own->Dialog(459), nullptr);

    EXPECT_EQ(_InitZajemModule(0), 1);
#ifdef RECSRC_X_VARIANT
    EXPECT_EQ(_GetResModule(), own);
#else
    EXPECT_EQ(_GetResModule(), GetRespackModule());
#endif
    EXPECT_EQ(_InitZajemModule(1), 1);
    EXPECT_EQ(_GetResModule(), own);
}

TEST(ResModule, ErrorTexts)
{
    EXPECT_STREQ(_ZajemErrMsg(97), "Key violation");
    EXPECT_STREQ(_ZajemErrMsg(1001), "Undefined errorcode");
    EXPECT_STREQ(_ZajemErrMsg(213), "Internal error no: 213");
}
