#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zantoro {

class TWorkBook;
class TWorkSheet;

// The findings sheet of a result workbook, shared by the check run and the
// record export so both files look alike: six columns under a bold header.
const std::vector<std::string>& ResultSheetHeader();

// Names the sheet ("校对结果" unless told) and writes the bold header row.
void BeginResultSheet(TWorkSheet& sheet, const std::string& name = "校对结果");

// Layout once the rows are in: fitted and wrapped columns, the two text
// columns 50 wide, the header row frozen and filtered.
void FinishResultSheet(TWorkSheet& sheet);

// The longest text a cell holds, in UTF-16 code units (how the spreadsheet
// applications count it).
inline constexpr std::size_t kMaxCellText = 32767;
// The rows a sheet has.
inline constexpr int kSheetRows = 1048576;
// What ends a text cut to fit a cell.
inline constexpr std::string_view kCutMark = "…（已截断）";

// text as a cell holds it: unchanged when it fits, else cut on a character
// boundary so that, with kCutMark after it, it just fits.
std::string FitCellText(std::string text);

// Writes finding rows into a workbook: a result sheet as BeginResultSheet
// makes it, and when one sheet's rows are full, further sheets of the same
// layout ("校对结果2", "校对结果3", ...). Every text is fitted to its cell,
// so any finding can be written; the store keeps the whole text.
class TResultSheetWriter {
public:
    // first: the workbook's first sheet. textChapterNumbers gives column 1
    // the text format ("@"), as the check run's workbook has it. sheetRows:
    // the rows a sheet has, its header row included.
    TResultSheetWriter(TWorkBook& book, std::unique_ptr<TWorkSheet> first, bool textChapterNumbers,
                       int sheetRows = kSheetRows);
    ~TResultSheetWriter();
    TResultSheetWriter(const TResultSheetWriter&) = delete;
    TResultSheetWriter& operator=(const TResultSheetWriter&) = delete;

    void AppendRow(std::vector<std::string> values);
    // FinishResultSheet on every sheet; the first is the active one after.
    void Finish();
    std::size_t SheetCount() const { return sheets_.size(); }

private:
    void Begin(TWorkSheet& sheet);

    TWorkBook& book_;
    bool textChapterNumbers_;
    int sheetRows_;
    std::vector<std::unique_ptr<TWorkSheet>> sheets_;
};

} // namespace zantoro
