// Names, the stored form and the description of filter operation records.
#include "FilterFakes.h"

#include "core/LibLang.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

using namespace filter_test;

namespace {

// The parameters are chosen to expose a lossy store: 1e-300 would underflow to 0 as a float, and
// -0.0 loses its sign in any path that goes through an integer. Code 56 and flag 1 differ from
// each other, so swapped fields would show.
TFilterManager SampleRecord() {
    TFilterManager r;
    const double params[8] = {1.5, -2, 0, ParamNotGiven, 1e-300, 65535, -0.0, 3};
    std::copy(std::begin(params), std::end(params), r.Params);
    r.Code = 56;
    r.AskAtRun = 1;
    r.Text = kNoText;
    return r;
}

std::string Written(const TFilterManager& r) {
    std::ostringstream out;
    WriteOperation(r, out);
    return out.str();
}

// Overwrites four bytes in place, lowest first, so the length stays the same; 304, which is 0x130,
// becomes 30 01 00 00. The bytes must already exist, because indexing does not grow the string.
void PutLittle32(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

} // namespace

// Valid codes run from 0 to 75. Outside that range the result is an empty name and not an error,
// which covers 255, the largest code a single byte can hold.
TEST(OperationNames, TableEndsAt75) {
    EXPECT_EQ(OperationName(0), "Add offset");
    EXPECT_EQ(OperationName(44), "X binning median");
    EXPECT_EQ(OperationName(75), "Remove stars");
    EXPECT_EQ(OperationName(76), "");
    EXPECT_EQ(OperationName(255), "");
    EXPECT_EQ(OperationName(-1), "");
}

// A channel name is looked up with its ampersand, so the "&Red channel" entry wins over the plain
// one, and the ampersand in the translation is dropped. Other names are looked up as they are, and
// a name without an entry comes back unchanged.
TEST(OperationNames, ChannelNamesTranslateWithTheirAccelerator) {
    const std::string path = std::string(std::getenv("TMPDIR")) + "/QLng6_FR.ini";
    std::ofstream(path, std::ios::binary) << "&Red channel=Canal &rouge\r\nRed channel=wrong\r\nShift=Decaler\r\n";
    ASSERT_TRUE(LoadLanguage(path));
    EXPECT_EQ(TranslateOperationName("Red channel"), "Canal rouge");
    EXPECT_EQ(TranslateOperationName("Shift"), "Decaler");
    EXPECT_EQ(TranslateOperationName("Blue channel"), "Blue channel");
    // The loaded language is shared by the whole process, so it is cleared before other tests
    // compare untranslated names.
    ClearLanguage();
}

// A record is eight doubles (64 bytes), then three 32-bit little-endian integers for code, flag
// and text length at offsets 64, 68 and 72, then the text as UTF-16 from offset 76.
TEST(OperationStream, RoundTripKeepsEveryStoredField) {
    const TFilterManager r = SampleRecord();
    const std::string bytes = Written(r);
    ASSERT_EQ(bytes.size(), 84u); // 76 + 2 * "void"
    EXPECT_EQ(bytes.substr(76), std::string("v\0o\0i\0d\0", 8));
    EXPECT_EQ(bytes.substr(64, 12), std::string("\x38\0\0\0\1\0\0\0\4\0\0\0", 12));

    TFilterManager back;
    std::istringstream in(bytes);
    ReadOperation(back, in);
    // Comparing the bits tells -0.0 from 0, which a comparison of the values would take as equal.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(back.Params[i]), std::bit_cast<uint64_t>(r.Params[i])) << i;
    EXPECT_EQ(back.Code, 56);
    EXPECT_EQ(back.AskAtRun, 1);
    EXPECT_EQ(back.Text, kNoText);
}

TEST(OperationStream, TextIsUtf16AndStaysWithinWhatIsReadBack) {
    struct Case {
        std::string text;
        size_t units;         // written
        std::string readBack; // after the round trip
    };
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, a surrogate pair
    // The length counts UTF-16 units, not bytes: "v*2+\xC3\xA9" is 6 bytes of UTF-8 but 5 units.
    // The limit of 4095 is the largest count that fits in 12 bits, so a longer text is cut on
    // writing and its stored length still reads back correctly.
    const Case cases[] = {
        {"", 0, ""},
        {"v*2+\xC3\xA9", 5, "v*2+\xC3\xA9"},
        {clef, 2, clef},
        {std::string(5000, 'a'), 4095, std::string(4095, 'a')},
        // The pair that would be cut at the limit is dropped whole.
        {std::string(4094, 'a') + clef, 4094, std::string(4094, 'a')},
    };
    for (const Case& c : cases) {
        TFilterManager r;
        r.Text = c.text;
        const std::string bytes = Written(r);
        ASSERT_EQ(bytes.size(), 76 + 2 * c.units) << c.units;
        TFilterManager back;
        std::istringstream in(bytes);
        ReadOperation(back, in);
        EXPECT_EQ(back.Text, c.readBack) << c.units;
    }
}

TEST(OperationStream, CodeIsTheLowByteAndLengthTheLow12Bits) {
    std::string bytes = Written(SampleRecord());
    // 304 is 256 + 48, so its low byte gives 48.
    PutLittle32(bytes, 64, 304);
    TFilterManager back;
    std::istringstream in(bytes);
    ReadOperation(back, in);
    EXPECT_EQ(back.Code, 48);
    EXPECT_EQ(OperationName(back.Code), "Gradient");

    // 0x1002 keeps 2 units: the record ends after "vo" and the rest is the next record's.
    PutLittle32(bytes, 72, 0x1002);
    std::istringstream in2(bytes);
    ReadOperation(back, in2);
    EXPECT_EQ(back.Text, "vo");
    // The two units kept take 4 bytes after the 76 fixed ones, and the stream is left right behind
    // them.
    EXPECT_EQ(in2.tellg(), 80);
}

// Records carry no separator, so reading one byte too many or too few would shift each record
// after it. A read at the end of the data raises instead of returning an empty record.
TEST(OperationStream, ARecordFollowedByAnotherIsReadToItsEndOnly) {
    TFilterManager first = SampleRecord(), second;
    second.Code = 3;
    second.Text = "m51.fit";
    std::istringstream in(Written(first) + Written(second));
    TFilterManager a, b;
    ReadOperation(a, in);
    EXPECT_EQ(in.tellg(), 84);
    ReadOperation(b, in);
    EXPECT_EQ(b.Code, 3);
    EXPECT_EQ(b.Text, "m51.fit");
    EXPECT_THROW(ReadOperation(b, in), EOperationStream);
}

// Each possible cut is tried, from an empty stream to one byte short. The stored first parameter
// is 1.5, so a reader that filled the record before it had all the data would change the 0 checked
// here.
TEST(OperationStream, ShortStreamsRaiseAndLeaveTheRecordAlone) {
    std::string bytes = Written(SampleRecord());
    // A huge count: 4095 units asked for, far more than the stream holds.
    PutLittle32(bytes, 72, 0xFFFFFFFF);
    for (const std::string& whole : {Written(SampleRecord()), bytes})
        for (size_t n = 0; n < whole.size(); ++n) {
            TFilterManager r;
            r.Code = 9;
            r.Text = "kept";
            std::istringstream in(whole.substr(0, n));
            EXPECT_THROW(ReadOperation(r, in), EOperationStream) << n;
            EXPECT_EQ(r.Code, 9) << n;
            EXPECT_EQ(r.Text, "kept") << n;
            EXPECT_EQ(r.Params[0], 0) << n;
        }
}

TEST(OperationStream, UnpairedSurrogatesReadAsReplacementCharacters) {
    std::string bytes = Written(SampleRecord());
    // The first unit becomes 0xD800. The "o" behind it is no low surrogate, so it must not be
    // swallowed as the second half of a pair: one replacement character comes out and "oid"
    // follows.
    bytes[76] = '\x00';
    bytes[77] = '\xD8'; // a high surrogate followed by "o"
    TFilterManager back;
    std::istringstream in(bytes);
    ReadOperation(back, in);
    EXPECT_EQ(back.Text, "\xEF\xBF\xBDoid");
}

// A stream with badbit set ignores output without throwing by default, so the writer has to check
// the state itself.
TEST(OperationStream, AFailingStreamRaisesOnWrite) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(WriteOperation(SampleRecord(), out), EOperationStream);
}

TEST(DescribeOperation, ListsTheGivenParametersThenTheText) {
    TFakeDocuments documents;
    TFakeDocument m51("m51.fit", 3);
    TFilterManager r;
    std::fill(std::begin(r.Params), std::end(r.Params), ParamNotGiven);
    r.Text = kNoText;

    r.Code = 0;
    r.Params[0] = 100;
    EXPECT_EQ(DescribeOperation(r, &documents), "100 ");
    // The order of the values depends on the code: for 56, parameters 4 and 5 come before
    // parameter 0.
    r.Code = 56;
    r.Params[4] = 100;
    r.Params[5] = 200;
    r.Params[0] = 45;
    EXPECT_EQ(DescribeOperation(r, &documents), "100 200 45 ");
    // The sum is 0.30000000000000004 as a double; the description rounds it to 0.3.
    r.Params[0] = 0.1 + 0.2;
    r.Params[4] = 1e-7;
    EXPECT_EQ(DescribeOperation(r, &documents), "1E-7 200 0.3 ");
    r.AskAtRun = 1;
    EXPECT_EQ(DescribeOperation(r, &documents), "?");

    TFilterManager formula;
    std::fill(std::begin(formula.Params), std::end(formula.Params), ParamNotGiven);
    formula.Code = 58;
    formula.Text = "v*2";
    EXPECT_EQ(DescribeOperation(formula, nullptr), "v*2");

    // A two-image step whose image is not among the open documents shows a question mark and the
    // file name without its folder. A null document list gives the same form.
    TFilterManager two;
    std::fill(std::begin(two.Params), std::end(two.Params), ParamNotGiven);
    two.Code = 62;
    two.Text = "m51.fit";
    EXPECT_EQ(DescribeOperation(two, &documents), "?  [m51.fit]");
    two.Text = "/data/night/m51.fit";
    EXPECT_EQ(DescribeOperation(two, nullptr), "?  [m51.fit]");
    two.Text = kNoText;
    EXPECT_EQ(DescribeOperation(two, &documents), "?");
    documents.List.push_back(&m51);
    two.Text = "m51.fit";
    two.AskAtRun = 1; // a two-image step names its image whatever the flag
    EXPECT_EQ(DescribeOperation(two, &documents), "m51.fit#3 m51.fit");
}

TEST(StringObjList, OwnsTheRecordsOfItsLines) {
    TStringObjList list;
    list.Add("Add offset", std::make_unique<TFilterManager>());
    list.Add("Shift");
    list.PutObject(1, std::make_unique<TFilterManager>());
    list.Objects(1)->Code = 47;
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "Shift");
    EXPECT_EQ(list.Objects(0)->Code, 47);
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
