#include "platform/wordproc/OleContainer.h"
#include "support/support_OleBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace zantoro::wordproc {
namespace {

using test::BuildOle;

std::uint32_t Get32(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::size_t SectorAt(std::uint32_t sector)
{
    return (static_cast<std::size_t>(sector) + 1) * 512;
}

// The FAT entry of a sector in what BuildOle writes (the FAT starts at sector 0).
std::size_t FatEntry(std::uint32_t sector)
{
    return SectorAt(0) + 4 * sector;
}

std::string Pattern(std::size_t n, char seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + static_cast<char>(i % 23));
    return s;
}

TEST(OleContainerTest, ReadsStreamsFromSectorsAndFromTheMiniStream)
{
    const std::string big = Pattern(9000, 'a');
    const std::string small = Pattern(300, 'A');
    const std::string bytes = BuildOle({{"WordDocument", big}, {"1Table", small}, {"\x05SummaryInformation", "x"}});
    const OleContainer ole(bytes);
    EXPECT_TRUE(ole.HasStream("WordDocument"));
    EXPECT_TRUE(ole.HasStream("worddocument")) << "names compare without case";
    EXPECT_TRUE(ole.HasStream("1Table"));
    EXPECT_FALSE(ole.HasStream("EncryptionInfo"));
    EXPECT_EQ(ole.ReadStream("WordDocument", 12), big.substr(0, 12));
    EXPECT_EQ(ole.ReadStream("WordDocument", 100000), big) << "a read stops at the stream's size";
    EXPECT_EQ(ole.ReadStream("1Table", 200), small.substr(0, 200));
    EXPECT_EQ(ole.ReadStream("1Table", 1000), small);
    EXPECT_EQ(ole.ReadStream("Data", 10), "");
}

// A text that names a stream is not a stream: only the directory counts.
TEST(OleContainerTest, AStreamNamedOnlyInsideAnotherStreamIsNotFound)
{
    std::string text;
    for (char c : std::string("EncryptionInfo")) {
        text += c;
        text += '\0';
    }
    const std::string bytes = BuildOle({{"WordDocument", text + std::string(5000, 'x')}});
    EXPECT_FALSE(OleContainer(bytes).HasStream("EncryptionInfo"));
}

// Every damage a hostile file can carry ends in a clear error, never in a
// loop, a crash or a read outside the bytes.
TEST(OleContainerTest, DamagedFilesGiveAnErrorAndNeverLoop)
{
    const std::string valid = BuildOle({{"WordDocument", Pattern(6000, 'a')}, {"1Table", Pattern(500, 'b')}});
    const std::uint32_t dir = Get32(valid, 0x30);
    const std::uint32_t miniFat = Get32(valid, 0x3C);
    // A file large enough to claim more FAT sectors than the header lists.
    const std::string large = BuildOle({{"WordDocument", Pattern(300 * 512, 'c')}});

    struct Case {
        const char* what;
        std::string base;
        std::function<void(std::string&)> damage;
        const char* reason;
        const char* read = nullptr; // the stream whose reading shows the damage
    };
    const Case cases[] = {
        {"header cut short", valid, [](std::string& s) { s.resize(300); }, "文件头不完整"},
        {"wrong byte order mark", valid, [](std::string& s) { s[0x1C] = 0; }, "字节序标记无效"},
        {"sector size of 128", valid, [](std::string& s) { s[0x1E] = 7; }, "扇区大小无效"},
        {"more FAT sectors than the file has", valid, [](std::string& s) { Put32(s, 0x2C, 100000); },
         "FAT 扇区数超出文件范围"},
        {"FAT sector outside the file", valid, [](std::string& s) { Put32(s, 0x4C, 5000); }, "扇区编号超出文件范围"},
        {"directory starts outside the file", valid, [](std::string& s) { Put32(s, 0x30, 99999); },
         "扇区编号超出文件范围"},
        {"directory chain loops", valid, [dir](std::string& s) { Put32(s, FatEntry(dir), dir); }, "扇区链成环"},
        {"directory chain runs into a free sector", valid,
         [dir](std::string& s) { Put32(s, FatEntry(dir), 0xFFFFFFFF); }, "扇区编号超出文件范围"},
        {"root entry is not a root", valid, [dir](std::string& s) { s[SectorAt(dir) + 0x42] = 2; }, "缺少根目录项"},
        {"file cut inside the directory", valid, [dir](std::string& s) { s.resize(SectorAt(dir) + 64); }, "文件被截断"},
        {"DIFAT chain loops", large,
         [](std::string& s) {
             // 250 FAT sectors claimed: 109 in the header, 127 in DIFAT
             // sector 3, the rest in the sector its last entry names: 3 again.
             Put32(s, 0x2C, 250);
             Put32(s, 0x44, 3);
             Put32(s, SectorAt(3) + 508, 3);
         },
         "扇区链成环"},
        {"DIFAT chain ends early", large,
         [](std::string& s) {
             Put32(s, 0x2C, 150);
             Put32(s, 0x44, 0xFFFFFFFE);
         },
         "FAT 扇区表不完整"},
        {"mini stream chain loops", valid,
         [miniFat](std::string& s) {
             // The small stream's first mini sector (0) points to itself.
             Put32(s, SectorAt(miniFat), 0);
         },
         "扇区链成环", "1Table"},
        {"stream longer than its chain", valid, [dir](std::string& s) { Put32(s, SectorAt(dir) + 128 + 0x78, 60000); },
         "流比目录所记的短", "WordDocument"},
    };
    for (const auto& c : cases) {
        std::string bytes = c.base;
        c.damage(bytes);
        try {
            const OleContainer ole(bytes);
            ASSERT_TRUE(c.read) << c.what << ": opened";
            ole.ReadStream(c.read, 100000);
            ADD_FAILURE() << c.what << ": read";
        } catch (const OleFormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.reason) << c.what;
        }
    }
}

// Sibling links that lead back to an entry already seen are not followed
// again: the walk ends and still finds every stream.
TEST(OleContainerTest, ADirectoryTreeWithACycleIsWalkedOnce)
{
    std::string bytes = BuildOle({{"WordDocument", Pattern(5000, 'a')}, {"EncryptionInfo", "x"}});
    const std::uint32_t dir = Get32(bytes, 0x30);
    // Entry 2's left sibling is entry 1, whose right sibling is entry 2.
    Put32(bytes, SectorAt(dir) + 2 * 128 + 0x44, 1);
    const OleContainer ole(bytes);
    EXPECT_TRUE(ole.HasStream("WordDocument"));
    EXPECT_TRUE(ole.HasStream("EncryptionInfo"));
}

} // namespace
} // namespace zantoro::wordproc
