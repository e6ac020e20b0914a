#pragma once

#include <string>
#include <vector>

namespace zantoro::test {

struct OleStream {
    std::string name; // ASCII
    std::string data;
};

// An OLE compound file (version 3, 512-byte sectors) whose root storage
// holds the given streams: streams of 4096 bytes or more in sectors of
// their own, smaller ones in the mini stream. Layout, which tests that
// damage the file rely on: the FAT sectors come first (sector 0 on), then
// the directory, the mini FAT, the mini stream and the large streams.
std::string BuildOle(const std::vector<OleStream>& streams);

// The start of a Word 97-2003 "WordDocument" stream: a file header (FIB)
// with or without its encryption flag, padded to `size` bytes.
std::string WordFibStream(bool encrypted, std::size_t size = 4096);

} // namespace zantoro::test
