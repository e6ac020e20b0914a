/*
 * Assembles an OLE compound file inside one zero-filled string. BuildOle first packs the small
 * streams and sizes the regions, then hands out sectors in the FAT, and last writes header, FAT,
 * directory and data at the resulting offsets. The order of the allocation calls fixes the layout,
 * and `starts` carries the first sectors from allocation to the directory entries. WordFibStream
 * separately makes contents for one such stream.
 */
#include "support/support_OleBuilder.h"

#include <cstdint>

namespace zantoro::test {

namespace {

constexpr std::uint32_t kSector = 512;
constexpr std::uint32_t kMini = 64;
// Reserved FAT values: end of a chain, unused entry, and a sector that holds the FAT itself. kFree
// also serves in directory entries as "no sibling or child".
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;

// Little-endian, as the format requires. Both writers overwrite in place and never grow the
// string, so the target must already exist.
void Put16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rounds up: 513 bytes in units of 512 take 2 sectors, 0 bytes take none.
std::uint32_t Sectors(std::size_t bytes, std::uint32_t unit)
{
    return static_cast<std::uint32_t>((bytes + unit - 1) / unit);
}

} // namespace

std::string BuildOle(const std::vector<OleStream>& streams)
{
    std::string mini;
    std::vector<std::uint32_t> miniFat;
    // Holds a mini sector number for a small stream and a regular sector number for a large one.
    // Readers tell them apart by the stream's size.
    std::vector<std::uint32_t> starts(streams.size());
    std::uint32_t bigSectors = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto& data = streams[i].data;
        // This limit must equal the cutoff written to the header at 0x38, or readers would look
        // for a stream in the wrong place.
        if (data.size() >= 4096) {
            bigSectors += Sectors(data.size(), kSector);
            continue;
        }
        const std::uint32_t first = static_cast<std::uint32_t>(miniFat.size());
        const std::uint32_t n = Sectors(data.size(), kMini);
        // A first stream of 100 bytes takes two mini sectors: miniFat becomes {1, kEnd} and mini
        // is padded to 128 bytes, so the next stream starts exactly at mini sector 2.
        starts[i] = n ? first : kEnd;
        for (std::uint32_t k = 0; k < n; ++k)
            miniFat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        mini += data;
        mini.resize(miniFat.size() * kMini, '\0');
    }
    const std::uint32_t dirSectors = Sectors((streams.size() + 1) * 128, kSector);
    const std::uint32_t miniFatSectors = Sectors(miniFat.size() * 4, kSector);
    const std::uint32_t miniSectors = Sectors(mini.size(), kSector);
    // The FAT also maps its own sectors, so its size depends on itself. One FAT sector maps 128
    // sectors: with 128 others, 1 + 128 is too many, and a second one is added.
    std::uint32_t fatSectors = 1;
    while ((fatSectors + dirSectors + miniFatSectors + miniSectors + bigSectors) > fatSectors * (kSector / 4))
        ++fatSectors;
    const std::uint32_t total = fatSectors + dirSectors + miniFatSectors + miniSectors + bigSectors;

    std::vector<std::uint32_t> fat(fatSectors * (kSector / 4), kFree);
    std::uint32_t next = 0;
    // Reserves n consecutive sectors and links them. With next = 5 and n = 3, entries 5, 6 and 7
    // become 6, 7 and kEnd, and 5 is returned. An empty region gets kEnd.
    auto chain = [&](std::uint32_t n) {
        const std::uint32_t first = next;
        for (std::uint32_t k = 0; k < n; ++k)
            fat[first + k] = k + 1 < n ? first + k + 1 : kEnd;
        next += n;
        return n ? first : kEnd;
    };
    // Must run before any chain call, since the header below lists the FAT sectors as 0, 1, 2 and
    // so on.
    for (std::uint32_t k = 0; k < fatSectors; ++k)
        fat[next++] = kFatSect;
    const std::uint32_t dirStart = chain(dirSectors);
    const std::uint32_t miniFatStart = chain(miniFatSectors);
    const std::uint32_t miniStart = chain(miniSectors);
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (streams[i].data.size() >= 4096)
            starts[i] = chain(Sectors(streams[i].data.size(), kSector));

    // The header fills one sector's length ahead of sector 0, hence total + 1 here and sector + 1
    // in `at`.
    std::string file((total + 1) * kSector, '\0');
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    Put16(file, 0x18, 0x3E);
    Put16(file, 0x1A, 3);
    Put16(file, 0x1C, 0xFFFE);
    // Sector sizes are stored as powers of two, 2^9 = 512 and 2^6 = 64, and must match kSector and
    // kMini.
    Put16(file, 0x1E, 9);
    Put16(file, 0x20, 6);
    Put32(file, 0x2C, fatSectors);
    Put32(file, 0x30, dirStart);
    Put32(file, 0x38, 4096);
    Put32(file, 0x3C, miniFatStart);
    Put32(file, 0x40, miniFatSectors);
    Put32(file, 0x44, kEnd);
    // The header has 109 slots for FAT sectors and no further list is written, so the layout
    // covers up to 109 * 128 = 13952 sectors, about 7 MB.
    for (std::uint32_t i = 0; i < 109; ++i)
        Put32(file, 0x4C + 4 * i, i < fatSectors ? i : kFree);
    auto at = [](std::uint32_t sector) { return static_cast<std::size_t>(sector + 1) * kSector; };
    for (std::size_t i = 0; i < fat.size(); ++i)
        Put32(file, at(0) + 4 * i, fat[i]);

    // Fills one 128-byte directory entry and leaves its links unset, so links are patched in after
    // the call. The stored name length counts bytes with the terminating null: "Root Entry" gives
    // 22. The name field holds at most 31 characters.
    auto entry = [&](std::size_t id, const std::string& name, char type, std::uint32_t start, std::uint32_t size) {
        const std::size_t base = at(dirStart) + id * 128;
        for (std::size_t c = 0; c < name.size(); ++c)
            Put16(file, base + 2 * c, static_cast<unsigned char>(name[c]));
        Put16(file, base + 0x40, static_cast<std::uint16_t>((name.size() + 1) * 2));
        file[base + 0x42] = type;
        file[base + 0x43] = 1; // black
        Put32(file, base + 0x44, kFree);
        Put32(file, base + 0x48, kFree);
        Put32(file, base + 0x4C, kFree);
        Put32(file, base + 0x74, start);
        Put32(file, base + 0x78, size);
    };
    // The root entry's start and size describe the mini stream, through which the small streams
    // are reached.
    entry(0, "Root Entry", 5, mini.empty() ? kEnd : miniStart, static_cast<std::uint32_t>(mini.size()));
    // The children as a chain of right siblings: a valid, if unbalanced, tree.
    if (!streams.empty())
        Put32(file, at(dirStart) + 0x4C, 1);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Entry 0 is the root, so stream i has entry i + 1 and its right sibling is i + 2.
        entry(i + 1, streams[i].name, 2, starts[i], static_cast<std::uint32_t>(streams[i].data.size()));
        if (i + 1 < streams.size())
            Put32(file, at(dirStart) + (i + 1) * 128 + 0x48, static_cast<std::uint32_t>(i + 2));
    }
    for (std::size_t i = 0; i < miniFat.size(); ++i)
        Put32(file, at(miniFatStart) + 4 * i, miniFat[i]);
    if (!mini.empty())
        file.replace(at(miniStart), mini.size(), mini);
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (streams[i].data.size() >= 4096)
            file.replace(at(starts[i]), streams[i].data.size(), streams[i].data);
    return file;
}

// `size` must be at least 12, as the flag word is written at offset 10. The default of 4096 just
// reaches the limit for sectors of its own in BuildOle.
std::string WordFibStream(bool encrypted, std::size_t size)
{
    std::string fib(size, '\0');
    Put16(fib, 0, 0xA5EC); // wIdent
    Put16(fib, 2, 0x00C1); // nFib of Word 97 and later
    Put16(fib, 10, encrypted ? 0x0100 : 0);
    return fib;
}

} // namespace zantoro::test
