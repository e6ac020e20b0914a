#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zantoro::wordproc {

// The structure of an OLE compound file is not what its header promises.
// what() is a short Chinese reason.
class OleFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The top-level streams of an OLE compound file (the container of Word
// 97-2003 documents and of password-protected Office Open XML packages),
// read from untrusted bytes: every sector number is checked against the
// file, every sector chain and the directory tree are followed without
// recursion and visit each sector or entry at most once, so no file can
// make the reader loop, recurse deeply or read outside the bytes.
class OleContainer {
public:
    // bytes must outlive the container. Raises OleFormatError.
    explicit OleContainer(std::string_view bytes);

    // Whether the root storage holds a stream of that name; names compare
    // without regard to ASCII case, as the format defines.
    bool HasStream(std::string_view name) const;
    // The first maxBytes (or fewer) of that top-level stream; empty when
    // there is none. Raises OleFormatError when its chain is broken.
    std::string ReadStream(std::string_view name, std::size_t maxBytes) const;

private:
    struct Entry {
        std::string name; // ASCII-folded; non-ASCII UTF-16 units become '?'
        std::uint8_t type = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    std::uint32_t U32(std::uint64_t offset) const;
    std::uint64_t SectorOffset(std::uint32_t sector) const;
    // The sectors of the chain from start through fat, at most maxSectors.
    std::vector<std::uint32_t> Chain(std::uint32_t start, const std::vector<std::uint32_t>& fat,
                                     std::size_t maxSectors) const;
    void ReadFat();
    void ReadDirectory();
    const Entry* Find(std::string_view name) const;

    std::string_view bytes_;
    std::uint32_t sectorSize_ = 512;
    std::uint32_t sectorCount_ = 0;
    std::uint32_t miniCutoff_ = 4096;
    std::uint32_t firstDirSector_ = 0;
    std::uint32_t firstMiniFatSector_ = 0;
    std::uint32_t miniFatSectors_ = 0;
    std::vector<std::uint32_t> fat_;
    Entry root_;
    std::vector<Entry> streams_;
};

} // namespace zantoro::wordproc
