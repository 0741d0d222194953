// Sequential reader and writer: the sizes and positions of the calls that
// reach the file, reads across a fetch boundary, the end of the file, and
// repeat.
#include <tarvello/idxkit/seq.h>

#include "test_dir.h"

#include "str_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the sequential reader and writer by comparing the calls that reach the file, not just the
// bytes that come out. The fixture opens a fresh file and hangs a recorder on it, so a test can
// state the exact position and size of each fetch or flush. The arithmetic under test is that a
// buffered transfer ends on a multiple of 1024, which shortens the first one when the start lies
// inside a block. The recorder goes on after open(), and the file is closed before the base class
// tears down.
struct Call {
    bool write;
    long position;
    unsigned asked;
    bool operator==(const Call&) const = default;
};

// The last argument of reached() is not kept, so the tests compare what was asked for, not how
// much the file delivered.
class Recorder : public FileTrace {
public:
    void reached(bool write, long position, unsigned asked, long) override {
        calls.push_back({write, position, asked});
    }
    std::vector<Call> calls;
};

// Steps of 7 visit all 26 letters before one repeats, and i / 26 shifts each following run by one
// letter: byte 0 is 'a', byte 1 is 'h', byte 26 is 'b'. A read from a wrong offset therefore shows
// up, unless it is off by a multiple of 676, where the pattern starts again.
std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

class Seq : public TestDir {
protected:
    // The ASSERT here leaves only this helper, not the test that called it.
    void open_with(const std::string& content) {
        write_file("f.dat", content);
        file.assign(at("f.dat").c_str());
        ASSERT_EQ(file.open(), 0);
        file.trace(&recorder);
    }
    void TearDown() override {
        file.close();
        TestDir::TearDown();
    }
    File file;
    Recorder recorder;
};

// The fetch from 1500 could reach 5596 and is cut back to 5120, hence 3620 bytes; the next one
// takes the full 4096. Together they hold 7716 bytes, enough for the 6000 read.
TEST_F(Seq, FetchesEndOnMultiplesOf1024) {
    const std::string content = pattern(20000);
    open_with(content);
    DBString buffer;
    ASSERT_EQ(buffer.set_len(4096 + 100), 0);  // cut down to 4096
    FileSeqRead reader;
    reader.init(file, 1500, buffer);
    std::string got;
    Str255 piece;
    for (int i = 0; i < 60; ++i) {
        piece.set_len(100);
        ASSERT_EQ(reader.read(piece), 0);
        got += str_text(piece);
    }
    EXPECT_EQ(got, content.substr(1500, 6000));
    std::vector<Call> expected = {{false, 1500, 3620}, {false, 5120, 4096}};
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(Seq, PieceAcrossAFetchBoundary) {
    const std::string content = pattern(5000);
    open_with(content);
    char raw[1024];
    StrMax buffer(raw, sizeof raw);
    FileSeqRead reader;
    reader.init(file, 1020, buffer);  // first fetch: 4 bytes
    Str10 piece;
    unsigned count = 10;
    ASSERT_EQ(reader.read(piece, &count), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(str_text(piece), content.substr(1020, 10));
    std::vector<Call> expected = {{false, 1020, 4}, {false, 1024, 1024}};
    EXPECT_EQ(recorder.calls, expected);
    // position() counts what was fetched, not what was handed out: the caller has had bytes up to
    // 1030 only.
    EXPECT_EQ(reader.position(), 2048);
}

TEST_F(Seq, EndOfFile) {
    const std::string content = pattern(1030);
    open_with(content);
    char raw[1024];
    StrMax buffer(raw, sizeof raw);
    FileSeqRead reader;
    reader.init(file, 0, buffer);
    DBString piece;
    unsigned count = 1020;
    ASSERT_EQ(reader.read(piece, &count), 0);
    EXPECT_EQ(count, 1020u);
    // Across the end: what is left comes, and the piece holds just that.
    count = 20;
    ASSERT_EQ(reader.read(piece, &count), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(str_text(piece), content.substr(1020));
    // At the end: nothing, an empty piece, success; a read of a fixed
    // length fails.
    count = 5;
    ASSERT_EQ(reader.read(piece, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(piece.len(), 0u);
    // Without a count, the length of the piece itself is the amount asked for.
    Str10 fixed;
    fixed.set_len(4);
    EXPECT_EQ(reader.read(fixed), -1);
    // Nothing asked of a string without storage.
    DBString none;
    count = 0;
    EXPECT_EQ(reader.read(none, &count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(Seq, UnbufferedAndTooSmallBuffersReadStraightFromTheFile) {
    const std::string content = pattern(300);
    open_with(content);
    // 1000 bytes hold no whole block of 1024, so this buffer must give the same calls as having
    // none.
    char raw[1000];
    StrMax small(raw, sizeof raw);
    for (int with_small_buffer = 0; with_small_buffer < 2; ++with_small_buffer) {
        recorder.calls.clear();
        FileSeqRead reader;
        if (with_small_buffer)
            reader.init(file, 10, small);
        else
            reader.init(file, 10);
        Str10 piece;
        unsigned count = 10;
        ASSERT_EQ(reader.read(piece, &count), 0);
        ASSERT_EQ(reader.read(piece, &count), 0);
        EXPECT_EQ(str_text(piece), content.substr(20, 10));
        std::vector<Call> expected = {{false, 10, 10}, {false, 20, 10}};
        EXPECT_EQ(recorder.calls, expected);
    }
}

TEST_F(Seq, NegativePositionReadsNothing) {
    open_with("abc");
    char raw[1024];
    StrMax buffer(raw, sizeof raw);
    FileSeqRead reader;
    reader.init(file, -1, buffer);
    Str10 piece;
    unsigned count = 3;
    // Success and an unchanged count come back although no call reached the file.
    EXPECT_EQ(reader.read(piece, &count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(Seq, WriterFlushesWholeChunks) {
    open_with("");
    char raw[2048];
    StrMax buffer(raw, sizeof raw);
    FileSeqWrite writer;
    writer.init(file, 0, buffer);
    const std::string data = pattern(5000);
    // The third write passes 2048 and the fifth passes 4096; the last 904 bytes stay in the
    // buffer, so the file ends at 4096 until flush().
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(writer.write(StrSpan(data.data() + i * 1000, 1000)), 0);
    std::vector<Call> expected = {{true, 0, 2048}, {true, 2048, 2048}};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(file.file_len(), 4096);
    ASSERT_EQ(writer.flush(), 0);
    expected.push_back({true, 4096, 904});
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(read_file("f.dat"), data);
}

TEST_F(Seq, WriterStartingInsideABlockAlignsItsChunks) {
    open_with(std::string(1500, '.'));
    char raw[1024 + 500];
    StrMax buffer(raw, sizeof raw);  // cut down to 1024
    FileSeqWrite writer;
    writer.init(file, 1500, buffer);
    const std::string data = pattern(2000);
    ASSERT_EQ(writer.write(StrSpan(data.data(), 2000)), 0);
    ASSERT_EQ(writer.flush(), 0);
    // 548 bytes lead from 1500 to the boundary at 2048, one full chunk follows, and flush() brings
    // the remaining 428.
    std::vector<Call> expected = {{true, 1500, 548}, {true, 2048, 1024}, {true, 3072, 428}};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(read_file("f.dat"), std::string(1500, '.') + data);
}

TEST_F(Seq, Repeat) {
    open_with("");
    FileSeqWrite writer;
    writer.init(file, 0);
    ASSERT_EQ(writer.repeat(1300, 'z'), 0);
    // With no buffer, repeat() goes out in pieces of 512, and 1300 - 1024 leaves 276. A negative
    // count succeeds and moves nothing.
    std::vector<Call> expected = {{true, 0, 512}, {true, 512, 512}, {true, 1024, 276}};
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(read_file("f.dat"), std::string(1300, 'z'));
    EXPECT_EQ(writer.repeat(-4, 'q'), 0);
    EXPECT_EQ(writer.position(), 1300);
}

TEST_F(Seq, WriteFailuresAreReported) {
    open_with("");
    file.close();
    char raw[1024];
    StrMax buffer(raw, sizeof raw);
    FileSeqWrite buffered;
    buffered.init(file, 0, buffer);
    std::string data(1500, 'x');
    // 1500 bytes exceed the buffer, so write() itself has to reach the closed file; data that fits
    // could wait and fail only at flush().
    EXPECT_EQ(buffered.write(StrSpan(data.data(), 1500)), -1);
    FileSeqWrite unbuffered;
    unbuffered.init(file, 0);
    EXPECT_EQ(unbuffered.write(StrText("abc")), -1);
    FileSeqRead reader;
    reader.init(file, 0, buffer);
    Str10 piece;
    unsigned count = 4;
    EXPECT_EQ(reader.read(piece, &count), -1);
}

}  // namespace
