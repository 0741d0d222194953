// The check-digit calculation: the worked examples, the arithmetic edge
// cases, and the shipped example definitions checked against real codes.
#include "fixture.h"

#include <fstream>

namespace digcalc_test {
namespace {

struct CalcCase {
    const char* text;
    const char* modulus;
    const char* weights;
    const char* sum;
    const char* complements;
    const char* expected;
};

class CalcTest : public DigCalcTest {};

TEST_F(CalcTest, WorkedExamplesAndEdgeCases) {
    const CalcCase cases[] = {
        // The worked examples.
        {"12345", "10", "3,1", "Products", "ON", "7"},
        {"56", "10", "2,1", "Digits", "ON", "3"},
        {"400638133393", "10", "1,3", "Products", "ON", "1"},
        {"1", "11", "1", "Products", "ON", "10"},
        {"0", "10", "1", "Products", "ON", "0"},
        // An empty text sums to 0, complemented or not.
        {"", "10", "1,3", "Products", "ON", "0"},
        {"", "10", "1,3", "Products", "OFF", "0"},
        // Modulus 0 skips the modulo step; the complement makes it 0 - sum.
        {"99", "0", "1", "Products", "OFF", "18"},
        {"99", "0", "1", "Products", "ON", "-18"},
        // A negative modulus skips it as well.
        {"99", "-7", "1", "Products", "OFF", "18"},
        // Without the complement the remainder stands.
        {"12345", "10", "3,1", "Products", "OFF", "3"},
        // Digits of products: 9*9 = 81 gives 8 + 1.
        {"9", "0", "9", "Digits", "OFF", "9"},
        // Non-digits take their code minus 48: "A" is 17.
        {"A", "0", "1", "Products", "OFF", "17"},
        {"A", "0", "2", "Digits", "OFF", "7"},
        // Negative weights: the remainder keeps the sign of the sum.
        {"5", "10", "-3", "Products", "OFF", "-5"},
        // Products wrap at 16 bits: 9 * 32767 = 294903 = 4 * 65536 + 32759.
        {"9", "0", "32767", "Products", "OFF", "32759"},
        // A weight of 0 at the first position is used itself.
        {"95", "0", "0", "Products", "OFF", "0"},
        // The weights cycle: 1,2,3 over seven digits of 1 gives 1+2+3+1+2+3+1.
        {"1111111", "0", "1,2,3", "Products", "OFF", "13"},
    };
    std::string text = "[Version]\nVer=0.1\n";
    int n = 0;
    for (const CalcCase& c : cases) {
        text += section(n, "A" + std::to_string(n + 1), c.modulus, c.weights, c.sum, c.complements);
        ++n;
    }
    load(text);
    ASSERT_EQ(_GetNumAlgo(), n);
    for (int i = 0; i < n; ++i) {
        const CalcCase& c = cases[i];
        SCOPED_TRACE(std::string(c.text) + " mod " + c.modulus + " w " + c.weights + " " + c.sum + " " + c.complements);
        EXPECT_EQ(calc(i, c.text), c.expected);
    }
}

TEST_F(CalcTest, NoSuchIndexLeavesTheBufferAlone) {
    load(section(0, "EAN", "10", "1,3", "Products", "ON"));
    for (int index : {-1, 1, 1000}) {
        char out[16] = "untouched";
        EXPECT_EQ(_CalcCD(index, "123", out), 0);
        EXPECT_STREQ(out, "untouched");
    }
}

TEST_F(CalcTest, LongTextsNeverOverflowTheBuffer) {
    load(section(0, "Big", "0", "32767", "Products", "OFF") + section(1, "Neg", "0", "-32768", "Products", "ON"));
    std::string text(200000, '9');
    for (int index : {0, 1}) {
        char out[12];
        int n = _CalcCD(index, text.c_str(), out);
        EXPECT_GT(n, 0);
        EXPECT_LE(n, 11);
        EXPECT_EQ(std::string(out).size(), static_cast<std::size_t>(n));
    }
}

// Every algorithm of the shipped example holds for a known real code of the
// input length its description names.
TEST_F(CalcTest, ShippedExamplesMatchRealCodes) {
    std::ifstream in(std::string(TARVELLO_SOURCE_DIR) + "/resources/algo.def.example", std::ios::binary);
    ASSERT_TRUE(in) << "resources/algo.def.example";
    load({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    struct Known {
        const char* algo;
        const char* payload;
        const char* check;
        const char* what;
    };
    const Known known[] = {
        {"EAN-13", "400638133393", "1", "EAN-13 4006381333931"},
        {"EAN-13", "978030640615", "7", "ISBN-13 978-0-306-40615-7"},
        {"EAN-8", "9638507", "4", "EAN-8 96385074"},
        {"UPC-A", "03600029145", "2", "UPC-A 036000291452"},
        {"ITF-14", "1001234567890", "2", "GTIN-14 10012345678902"},
        {"ITF-14", "1540014128876", "3", "GTIN-14 15400141288763"},
        {"SSCC", "10614141123456789", "7", "SSCC 106141411234567897"},
        {"ISBN-10", "030640615", "2", "ISBN 0-306-40615-2"},
        {"ISBN-10", "080442957", "10", "ISBN 0-8044-2957-X"},
        {"ISSN", "0317847", "1", "ISSN 0317-8471"},
        {"Luhn odd", "411111111111111", "1", "card 4111 1111 1111 1111"},
        {"Luhn even", "49015420323751", "8", "IMEI 490154203237518"},
        {"Luhn even", "7992739871", "3", "79927398713"},
    };
    int used = 0;
    for (const Known& k : known) {
        SCOPED_TRACE(k.what);
        int index = _GetAlgoID(k.algo);
        ASSERT_GE(index, 0) << k.algo;
        EXPECT_EQ(calc(index, k.payload), k.check);
        used |= 1 << index;
    }
    EXPECT_EQ(used, (1 << _GetNumAlgo()) - 1) << "every shipped algorithm has a known code";
}

}  // namespace
}  // namespace digcalc_test
