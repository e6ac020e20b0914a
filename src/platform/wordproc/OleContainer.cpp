/*
 * Reads named streams out of a compound file held in memory. The constructor checks the header,
 * then builds the table of sector links in ReadFat before ReadDirectory, because the directory is
 * itself a chain that Chain follows through that table. Later calls look a name up with Find, and
 * ReadStream gathers the bytes by following the stream's chain, in large or small sectors
 * depending on its size. Sector numbers and offsets from the file are range-checked before use,
 * and malformed data ends in an OleFormatError from Fail.
 */
#include "platform/wordproc/OleContainer.h"

#include <algorithm>
#include <cstring>

namespace zantoro::wordproc {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint8_t kStorage = 1;
constexpr std::uint8_t kStream = 2;
constexpr std::uint8_t kRoot = 5;
constexpr std::size_t kHeaderDifatEntries = 109;

[[noreturn]] void Fail(const char* why)
{
    throw OleFormatError(why);
}

char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldAscii(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Fold);
    return out;
}

} // namespace

// Reads a little-endian number. The offset is compared with the size first, so the subtraction
// after it cannot wrap around.
std::uint32_t OleContainer::U32(std::uint64_t offset) const
{
    if (offset > bytes_.size() || bytes_.size() - offset < 4)
        Fail("文件被截断");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + offset);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The header takes up the first sector-sized slot, hence the plus one: with 512-byte sectors,
// sector 0 starts at 512 and sector 2 at 1536. Only the number is checked here; the last sector
// may be cut short, so callers still check the bytes they read.
std::uint64_t OleContainer::SectorOffset(std::uint32_t sector) const
{
    if (sector >= sectorCount_)
        Fail("扇区编号超出文件范围");
    return (static_cast<std::uint64_t>(sector) + 1) * sectorSize_;
}

OleContainer::OleContainer(std::string_view bytes) : bytes_(bytes)
{
    // The minimum of 512 bytes also covers u16 below, which indexes without a check of its own.
    if (bytes_.size() < 512 || std::memcmp(bytes_.data(), kSignature, sizeof kSignature) != 0)
        Fail("文件头不完整");
    auto u16 = [&](std::size_t offset) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes_[offset]) |
                                          static_cast<unsigned char>(bytes_[offset + 1]) << 8);
    };
    if (u16(0x1C) != 0xFFFE)
        Fail("字节序标记无效");
    const std::uint16_t shift = u16(0x1E);
    if (shift != 9 && shift != 12)
        Fail("扇区大小无效");
    if (u16(0x20) != 6)
        Fail("小扇区大小无效");
    sectorSize_ = 1u << shift;
    // With 4096-byte sectors the 512-byte minimum is not enough, and the subtraction below would
    // wrap. The count rounds up: 1537 bytes in 512-byte sectors give 3 sectors, the last holding
    // one byte.
    if (bytes_.size() < sectorSize_)
        Fail("文件头不完整");
    // A last sector cut short still counts; reads past the end fail.
    sectorCount_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((bytes_.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_, kEndOfChain - 6));
    firstDirSector_ = U32(0x30);
    miniCutoff_ = U32(0x38);
    if (miniCutoff_ != 4096)
        Fail("小流界限无效");
    firstMiniFatSector_ = U32(0x3C);
    miniFatSectors_ = U32(0x40);
    ReadFat();
    ReadDirectory();
}

void OleContainer::ReadFat()
{
    const std::uint32_t fatSectors = U32(0x2C);
    // Bounding the count by the file's size comes before reserve, so a bogus header value cannot
    // ask for a huge allocation.
    if (fatSectors > sectorCount_)
        Fail("FAT 扇区数超出文件范围");
    std::vector<std::uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(U32(0x4C + 4 * i));
    // The rest of the FAT's sector list is a chain of DIFAT sectors, each
    // ending with the number of the next one.
    const std::uint32_t perDifat = sectorSize_ / 4 - 1;
    std::vector<bool> seen(sectorCount_, false);
    std::uint32_t next = U32(0x44);
    // Skipped when the header's 109 entries suffice. For 200 FAT sectors of 512 bytes, the header
    // gives 109 and the first DIFAT sector, with room for 127, gives the other 91.
    while (fatList.size() < fatSectors) {
        if (next == kEndOfChain || next == kFreeSector)
            Fail("FAT 扇区表不完整");
        if (next >= sectorCount_)
            Fail("扇区编号超出文件范围");
        if (seen[next])
            Fail("扇区链成环");
        seen[next] = true;
        const std::uint64_t base = SectorOffset(next);
        for (std::uint32_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(base + 4ull * i));
        next = U32(base + 4ull * perDifat);
    }
    // Only entries of sectors the file holds can be reached.
    const std::uint64_t perFat = sectorSize_ / 4;
    // Two FAT sectors of 128 links for a file of 200 sectors keep 200 links. Chain relies on this
    // size: a number below it is also a sector that SectorOffset accepts.
    fat_.assign(static_cast<std::size_t>(std::min<std::uint64_t>(fatSectors * perFat, sectorCount_)), kFreeSector);
    for (std::size_t k = 0; k < fatList.size() && k * perFat < fat_.size(); ++k) {
        const std::uint64_t base = SectorOffset(fatList[k]);
        for (std::uint64_t i = 0; i < perFat && k * perFat + i < fat_.size(); ++i)
            fat_[static_cast<std::size_t>(k * perFat + i)] = U32(base + 4 * i);
    }
}

// Follows links from start until the end mark or maxSectors, whichever comes first. Stopping at
// either is no error, so a caller that needs a certain length must check it. A free-sector mark
// inside a chain fails the range check.
std::vector<std::uint32_t> OleContainer::Chain(std::uint32_t start, const std::vector<std::uint32_t>& fat,
                                               std::size_t maxSectors) const
{
    std::vector<std::uint32_t> out;
    std::vector<bool> seen(fat.size(), false);
    for (std::uint32_t s = start; s != kEndOfChain && out.size() < maxSectors; s = fat[s]) {
        if (s >= fat.size())
            Fail("扇区编号超出文件范围");
        if (seen[s])
            Fail("扇区链成环");
        seen[s] = true;
        out.push_back(s);
    }
    return out;
}

void OleContainer::ReadDirectory()
{
    const auto sectors = Chain(firstDirSector_, fat_, sectorCount_);
    const std::uint32_t perSector = sectorSize_ / kEntrySize;
    const std::size_t count = sectors.size() * perSector;
    if (count == 0)
        Fail("缺少目录");
    // With 512-byte sectors, four entries fit in each, so entry 6 lies 256 bytes into the second
    // sector of the directory chain.
    auto entryOffset = [&](std::size_t id) {
        return SectorOffset(sectors[id / perSector]) + static_cast<std::uint64_t>(id % perSector) * kEntrySize;
    };
    auto read = [&](std::size_t id) {
        const std::uint64_t base = entryOffset(id);
        // Needed because the name and type are read straight through p, and the last sector may be
        // incomplete.
        if (base + kEntrySize > bytes_.size())
            Fail("文件被截断");
        const char* p = bytes_.data() + base;
        Entry e;
        const std::size_t nameBytes =
            static_cast<std::size_t>(static_cast<unsigned char>(p[0x40]) | static_cast<unsigned char>(p[0x41]) << 8);
        // The stored length is in bytes and counts the terminator: 26 bytes are 13 units, of which
        // 12 are copied. The cap of 32 keeps the loop inside the 64-byte name field.
        const std::size_t units = std::min<std::size_t>(nameBytes / 2, 32);
        for (std::size_t i = 0; i + 1 < units; ++i) {
            const unsigned lo = static_cast<unsigned char>(p[2 * i]);
            const unsigned hi = static_cast<unsigned char>(p[2 * i + 1]);
            // Names are folded when stored, so Find folds only the name asked for. Characters
            // outside ASCII all become '?'.
            e.name += hi == 0 && lo < 0x80 ? Fold(static_cast<char>(lo)) : '?';
        }
        e.type = static_cast<std::uint8_t>(p[0x42]);
        e.start = U32(base + 0x74);
        e.size = U32(base + 0x78);
        // Version 4 files have 64-bit sizes; version 3 writers may leave
        // garbage in the high half.
        if (sectorSize_ == 4096)
            e.size |= static_cast<std::uint64_t>(U32(base + 0x7C)) << 32;
        return e;
    };
    root_ = read(0);
    if (root_.type != kRoot)
        Fail("缺少根目录项");

    // The root's children form a tree through left and right sibling links.
    std::vector<bool> seen(count, false);
    // An explicit stack replaces recursion, so a degenerate tree cannot exhaust the call stack.
    // Child links of storages are not followed, so streams nested in them are not listed.
    std::vector<std::uint32_t> pending{U32(entryOffset(0) + 0x4C)};
    while (!pending.empty()) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        // Bad or repeated links are dropped rather than failing, which also ends loops among
        // siblings.
        if (id == kNoStream || id >= count || seen[id])
            continue;
        seen[id] = true;
        const std::uint64_t base = entryOffset(id);
        pending.push_back(U32(base + 0x44));
        pending.push_back(U32(base + 0x48));
        Entry e = read(id);
        if (e.type == kStream || e.type == kStorage)
            streams_.push_back(std::move(e));
    }
}

const OleContainer::Entry* OleContainer::Find(std::string_view name) const
{
    const std::string folded = FoldAscii(name);
    for (const auto& e : streams_)
        if (e.type == kStream && e.name == folded)
            return &e;
    return nullptr;
}

bool OleContainer::HasStream(std::string_view name) const
{
    return Find(name) != nullptr;
}

// Returns at most the first maxBytes bytes. A missing stream and an empty one both give an empty
// string; HasStream tells them apart.
std::string OleContainer::ReadStream(std::string_view name, std::size_t maxBytes) const
{
    const Entry* e = Find(name);
    if (!e)
        return {};
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, e->size));
    std::string out;
    out.reserve(want);
    auto copy = [&](std::uint64_t offset, std::size_t n) {
        if (offset > bytes_.size() || bytes_.size() - offset < n)
            Fail("文件被截断");
        out.append(bytes_.data() + offset, n);
    };
    // The full size decides, not want: a 5000-byte stream read with maxBytes 100 still lies in
    // regular sectors.
    if (e->size >= miniCutoff_) {
        for (std::uint32_t s : Chain(e->start, fat_, (want + sectorSize_ - 1) / sectorSize_))
            copy(SectorOffset(s), std::min<std::size_t>(sectorSize_, want - out.size()));
    } else {
        // A small stream lives in 64-byte sectors of the mini stream, which
        // is the root entry's own stream; the mini FAT links them.
        const auto container = Chain(root_.start, fat_, sectorCount_);
        // Entries past the mini sectors the container holds lead nowhere.
        const std::uint64_t perFat = sectorSize_ / 4;
        // Ten container sectors of 512 bytes hold 80 mini sectors, so one mini FAT sector of 128
        // links is enough, whatever the header claims.
        const std::uint64_t miniSectors = container.size() * static_cast<std::uint64_t>(sectorSize_ / kMiniSectorSize);
        const auto miniFatLimit =
            static_cast<std::size_t>(std::min<std::uint64_t>(miniFatSectors_, (miniSectors + perFat - 1) / perFat));
        std::vector<std::uint32_t> miniFat;
        for (std::uint32_t s : Chain(firstMiniFatSector_, fat_, miniFatLimit))
            for (std::uint64_t i = 0; i < perFat; ++i)
                miniFat.push_back(U32(SectorOffset(s) + 4 * i));
        for (std::uint32_t m : Chain(e->start, miniFat, (want + kMiniSectorSize - 1) / kMiniSectorSize)) {
            // Mini sector 10 starts at 640, which is byte 128 of the container's second 512-byte
            // sector. Since 64 divides the sector size, a mini sector never straddles two.
            const std::uint64_t offset = static_cast<std::uint64_t>(m) * kMiniSectorSize;
            if (offset / sectorSize_ >= container.size())
                Fail("小流扇区超出范围");
            copy(SectorOffset(container[static_cast<std::size_t>(offset / sectorSize_)]) + offset % sectorSize_,
                 std::min<std::size_t>(kMiniSectorSize, want - out.size()));
        }
    }
    // Chain accepts an early end mark, so a stream with too few sectors is caught only here.
    if (out.size() < want)
        Fail("流比目录所记的短");
    return out;
}

} // namespace zantoro::wordproc
