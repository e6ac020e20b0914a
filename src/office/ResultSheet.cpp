/*
 * Lays out result sheets and fills them with finding rows, moving to a further sheet when the
 * current one is full. The writer begins its first sheet on construction, AppendRow fits the texts
 * and writes to the last sheet, and Finish comes after the last row because column fitting works
 * on the texts present.
 */
#include "office/ResultSheet.h"

#include "office/WorkBook.h"
#include "office/WorkSheet.h"

namespace zantoro {

namespace {

std::size_t Utf16Units(unsigned char lead)
{
    // UTF-8 lead bytes from 0xF0 start characters above U+FFFF, which take a surrogate pair in
    // UTF-16.
    return lead >= 0xF0 ? 2 : 1;
}

bool IsLead(unsigned char c)
{
    return (c & 0xC0) != 0x80;
}

} // namespace

const std::vector<std::string>& ResultSheetHeader()
{
    static const std::vector<std::string> header = {
        "章节编号", "章节名", "有问题的文本原文片段", "AI反馈的问题或修改建议", "问题类型", "章节路径"};
    return header;
}

void BeginResultSheet(TWorkSheet& sheet, const std::string& name)
{
    sheet.SetName(name);
    const auto& header = ResultSheetHeader();
    sheet.AppendRow(header);
    for (int c = 1; c <= static_cast<int>(header.size()); ++c)
        sheet.GetCell(1, c).Get("Font").Put("Bold", true);
}

void FinishResultSheet(TWorkSheet& sheet)
{
    // Fitting comes first, so that the fixed widths of columns 3 and 4 replace the fitted ones.
    sheet.AutoFitColumns();
    sheet.WrapUsedColumns();
    sheet.SetColumnWidth(3, 50);
    sheet.SetColumnWidth(4, 50);
    sheet.FreezePanes(1, 0);
    sheet.EnableAutoFilterOnUsed(1);
}

std::string FitCellText(std::string text)
{
    // A text of at most kMaxCellText bytes has at most as many code units.
    if (text.size() <= kMaxCellText)
        return text;
    // The length of kCutMark in UTF-16 units: six characters of one unit each.
    constexpr std::size_t kMarkUnits = 6;
    std::size_t units = 0;
    std::size_t cut = std::string::npos; // the first character that leaves no room for the mark
    for (std::size_t i = 0; i < text.size() && units <= kMaxCellText; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!IsLead(c))
            continue;
        const std::size_t u = Utf16Units(c);
        // For 40000 ASCII letters cut becomes 32761, and the six units of the mark bring the
        // result to exactly 32767. The scan goes on past this point because the whole text may
        // still fit: 12000 Chinese characters of three bytes are 36000 bytes but only 12000 units,
        // and come back unchanged.
        if (cut == std::string::npos && units + u > kMaxCellText - kMarkUnits)
            cut = i;
        units += u;
    }
    if (units <= kMaxCellText)
        return text;
    text.resize(cut);
    text += kCutMark;
    return text;
}

// The book is held by reference and must outlive the writer; first must not be null.
TResultSheetWriter::TResultSheetWriter(TWorkBook& book, std::unique_ptr<TWorkSheet> first, bool textChapterNumbers,
                                       int sheetRows)
    : book_(book), textChapterNumbers_(textChapterNumbers), sheetRows_(sheetRows)
{
    Begin(*first);
    sheets_.push_back(std::move(first));
}

TResultSheetWriter::~TResultSheetWriter() = default;

void TResultSheetWriter::Begin(TWorkSheet& sheet)
{
    // Chapter numbers such as 1.10 stay text.
    if (textChapterNumbers_)
        sheet.SetColumnFormat(1, "@");
    // The sheet being begun is not yet in sheets_: with one sheet there, the next gets the suffix
    // 2.
    BeginResultSheet(sheet, sheets_.empty() ? "校对结果" : "校对结果" + std::to_string(sheets_.size() + 1));
}

void TResultSheetWriter::AppendRow(std::vector<std::string> values)
{
    // A next row equal to sheetRows_ still goes on this sheet; the one after it opens another.
    if (sheets_.back()->GetNextRow() > sheetRows_) {
        std::unique_ptr<TWorkSheet> next = book_.AddSheetAfter(*sheets_.back());
        Begin(*next);
        sheets_.push_back(std::move(next));
    }
    for (std::string& v : values)
        v = FitCellText(std::move(v));
    sheets_.back()->AppendRow(values);
}

void TResultSheetWriter::Finish()
{
    // Freezing the panes activates a sheet: the first is done last.
    for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it)
        FinishResultSheet(**it);
}

} // namespace zantoro
