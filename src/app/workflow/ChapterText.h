#pragma once

#include <memory>
#include <string>

namespace zantoro {

// The cells of one table met in a chapter's text.
class ITableText {
public:
    virtual ~ITableText() = default;
    virtual int RowCount() = 0;
    virtual int ColCount() = 0;
    // The cell's text, 1-based row and column.
    virtual std::string CellValue(int row, int col) = 0;
};

// One paragraph of a chapter's own range: its raw text outside tables, or
// the first table that it lies in.
struct TParagraphRead {
    bool InTable = false;
    std::string Text;
    std::unique_ptr<ITableText> Table;
    // For a paragraph in a table: an earlier chapter sent this table. A
    // chapter whose heading stands inside a table meets that table in the
    // middle; the first chapter whose own range holds part of it sends it.
    bool TableSentBefore = false;
    // For a paragraph in a table: the index of the range's first paragraph
    // behind the table, ParagraphCount() + 1 when the table reaches the end
    // of the range; 0 for the paragraph right after this one.
    int NextIndex = 0;
};

// The text of one chapter's own range, from the end of its heading to the
// end of its own content, paragraph by paragraph. Reads may throw; the
// packer passes every error on.
class IChapterText {
public:
    virtual ~IChapterText() = default;
    virtual int ParagraphCount() = 0;
    // Paragraph index, 1-based.
    virtual TParagraphRead ReadParagraph(int index) = 0;
};

} // namespace zantoro
