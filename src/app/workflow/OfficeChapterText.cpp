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
    explicit TOfficeTableText(automation::Variant tableObj) : tableObj_(tableObj), table_(tableObj) {}

    int RowCount() override { return table_.GetRowCount(); }
    int ColCount() override { return table_.GetColCount(); }
    std::string CellValue(int row, int col) override { return table_.GetCellValue(row, col); }
    int ParagraphCount() override { return tableObj_.Get("Range").Get("Paragraphs").Get("Count").ToInt32(); }

private:
    automation::Variant tableObj_;
    TTable table_;
};

} // namespace

TOfficeChapterText::TOfficeChapterText(TChapter& chapter, TDocument& doc)
    : range_(doc.GetRange(chapter.GetHeadingEnd(), chapter.GetContentEnd()))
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
        read.Table = std::make_unique<TOfficeTableText>(tables.Get("Item", {1}));
    } else {
        read.Text = paraRange.Get("Text").ToString();
    }
    return read;
}

void ExtractChapterContent(TDocCheckState& state, TChapter& chapter, TDocument& doc)
{
    const std::string label = chapter.GetNumber() + " " + chapter.GetTitle();
    TOfficeChapterText text(chapter, doc);
    state.ExtractChapterContent(label, text);
}

} // namespace zantoro
