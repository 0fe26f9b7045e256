#include "atlas/uTextReader.h"

#include "AtlasTestSupport.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> ReadAll(const std::string& path) {
    TTextReader reader;
    std::vector<std::string> lines;
    if (!reader.Open(path)) return {"<not opened>"};
    std::string_view line;
    while (reader.ReadLine(line)) lines.emplace_back(line);
    return lines;
}
} // namespace

TEST(TextReader, LineEndsAndTheEndOfTheFile) {
    const std::string longLine(20000, 'x');
    const std::string nearBuffer(TTextReader::kBufferSize - 1, 'y');
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"last line without end", {"last line without end"}},
        {"", {}},
        {"a\nb\0c\nd\n", {"a", "b"}},
        {longLine + "\nnext\n", {longLine.substr(0, TTextReader::kMaxLine), "next"}},
        {nearBuffer + "\r\nz", {nearBuffer.substr(0, TTextReader::kMaxLine), "z"}},
        {std::string(TTextReader::kBufferSize - 2, 'w') + "\r\n\r\nq", {std::string(TTextReader::kMaxLine, 'w'), "", "q"}},
        {std::string(8190, 'v') + "\r" + "\nafter", {std::string(8190, 'v'), "after"}},
    };
    TTempFolder folder;
    for (const auto& c : cases) {
        const std::string path = WriteTestFile(folder, "lines.txt", c.bytes);
        EXPECT_EQ(ReadAll(path), c.lines) << c.bytes.substr(0, 40);
    }
}

TEST(TextReader, CrLfSplitAcrossRefills) {
    // Lines of every length around the refill point, CR LF pairs falling on both sides of it.
    TTempFolder folder;
    std::string bytes;
    std::vector<std::string> expected;
    for (int n = 0; n < 400; ++n) {
        expected.push_back(std::string(static_cast<std::size_t>(n % 97), static_cast<char>('a' + n % 26)));
        bytes += expected.back() + "\r\n";
    }
    EXPECT_EQ(ReadAll(WriteTestFile(folder, "crlf.txt", bytes)), expected);
}

TEST(TextReader, OnlyRegularFilesOpen) {
    TTempFolder folder;
    TTextReader reader;
    EXPECT_FALSE(reader.Open(folder.Path() + "missing.txt"));
    EXPECT_FALSE(reader.Open(folder.Path()));
    std::string_view line;
    EXPECT_FALSE(reader.ReadLine(line));
}
