#include "app/workflow/OfficeChapterText.h"

#include "app/workflow/DocCheckState.h"
#include "office/Chapter.h"
#include "office/Document.h"
#include "office/Range.h"
#include "office/Table.h"

namespace zantoro {

namespace {

class TOfficeTableText : public ITableText {
public:
    explicit TOfficeTableText(automation::Variant tableObj) : table_(std::move(tableObj)) {}

    int RowCount() override { return table_.GetRowCount(); }
    int ColCount() override { return table_.GetColCount(); }
    std::string CellValue(int row, int col) override { return table_.GetCellValue(row, col); }

private:
    TTable table_;
};

} // namespace

TOfficeChapterText::TOfficeChapterText(TChapter& chapter, TDocument& doc)
    : chapter_(chapter), doc_(doc), start_(chapter.GetHeadingEnd()), end_(chapter.GetContentEnd()),
      range_(doc.GetRange(start_, end_))
{
    automation::Variant range;
    range_->GetComRange(range);
    paragraphs_ = range.Get("Paragraphs");
}

TOfficeChapterText::~TOfficeChapterText() = default;

int TOfficeChapterText::ParagraphCount()
{
    return paragraphs_.Get("Count").ToInt32();
}

TParagraphRead TOfficeChapterText::ReadParagraph(int index)
{
    TParagraphRead read;
    const automation::Variant paraRange = paragraphs_.Get("Item", {index}).Get("Range");
    const automation::Variant tables = paraRange.Get("Tables");
    if (tables.Get("Count").ToInt32() > 0) {
        read.InTable = true;
        const automation::Variant table = tables.Get("Item", {1});
        const automation::Variant tableRange = table.Get("Range");
        const int tableStart = tableRange.Get("Start").ToInt32();
        const int tableEnd = tableRange.Get("End").ToInt32();
        read.TableSentBefore = tableStart < start_ && SentByEarlierChapter(tableStart, tableEnd);
        // The paragraphs from the range's start to the table's end, clipped
        // to the range: a table that runs past the chapter ends it.
        if (tableEnd >= end_) {
            read.NextIndex = ParagraphCount() + 1;
        } else {
            automation::Variant upToTableEnd;
            doc_.GetRange(start_, tableEnd)->GetComRange(upToTableEnd);
            read.NextIndex = upToTableEnd.Get("Paragraphs").Get("Count").ToInt32() + 1;
        }
        read.Table = std::make_unique<TOfficeTableText>(table);
    } else {
        read.Text = paraRange.Get("Text").ToString();
    }
    return read;
}

bool TOfficeChapterText::SentByEarlierChapter(int tableStart, int tableEnd)
{
    // Chapters with a range of their own are sent in document order, so the
    // first of them that overlaps the table has sent it (in this run or in
    // the run that checked it). A table that starts before the first
    // heading belongs to no chapter until one overlaps it.
    for (const auto& other : doc_.GetChapters()) {
        if (other.get() == &chapter_)
            return false;
        if (!other->IsHeadingOnly() && other->GetHeadingEnd() < tableEnd && other->GetContentEnd() > tableStart)
            return true;
    }
    return false;
}

void ExtractChapterContent(TDocCheckState& state, TChapter& chapter, TDocument& doc)
{
    const std::string label = chapter.GetNumber() + " " + chapter.GetTitle();
    TOfficeChapterText text(chapter, doc);
    state.ExtractChapterContent(label, text);
}

} // namespace zantoro
