#pragma once

#include <filesystem>

namespace zantoro::test {

struct LargeDocxStats {
    int headings = 0;
    int paragraphs = 0; // body paragraphs outside tables, headings included
    int tables = 0;
    std::size_t textBytes = 0; // UTF-8 bytes of paragraph and cell text
};

// Writes a long report-like document of about 1000 pages per scale unit:
// 2000 headings over four levels numbered automatically through their styles
// ("第一章", then legal "1.1", "1.1.1", "1.1.1.1"), four body paragraphs under
// each (about 2.5 MB of non-repeating Chinese text in all, zipping to
// about 0.7 MB as a real report does) and 300 tables of 6 rows × 4
// columns, every third with a header cell over two columns and every fifth
// with a cell merged down two rows. Deterministic: the same scale gives the
// same file.
LargeDocxStats WriteLargeDocx(const std::filesystem::path& path, int scale);

} // namespace zantoro::test
