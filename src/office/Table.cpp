/*
 * Turns a word-processor table into a full grid of texts, where a position hidden by a merge
 * yields the text of the cell over it. The first read runs PreloadValues, which splits the table's
 * whole text at the cell marks and, where the cell count shows merges, has InitMergeCache build a
 * map of masters and FillCoveredTexts copy their texts. Later reads come from TextCache, which
 * holds raw text that is cleaned on the way out. Map and cache share grid coordinates; WordCol
 * leads back to the column number that Cell expects.
 */
#include "office/Table.h"

#include "office/StripControlChars.h"
#include "platform/automation/AutomationError.h"
#include "platform/core/Exception.h"
#include "store/logger.h"

#include <cmath>

namespace zantoro {

using automation::Variant;

namespace {

std::string Num(int v)
{
    return std::to_string(v);
}

} // namespace

TTable::TTable(Variant tableObj) : TableObj(std::move(tableObj)) {}

TTable::~TTable()
{
    ClearMergeCache();
    ClearTextCache();
}

int TTable::GetRowCount()
{
    // -1 means not asked yet, so a count of 0 is remembered too; a call that throws leaves -1 and
    // is repeated next time.
    if (CachedRowCount >= 0)
        return CachedRowCount;
    CachedRowCount = TableObj.Get("Rows").Get("Count").ToInt32();
    return CachedRowCount;
}

int TTable::GetColCount()
{
    if (CachedColCount >= 0)
        return CachedColCount;
    CachedColCount = TableObj.Get("Columns").Get("Count").ToInt32();
    return CachedColCount;
}

bool TTable::InTextCache(int row, int col) const
{
    return !TextCache.empty() && row >= 1 && row < static_cast<int>(TextCache.size()) && col >= 1 &&
           col < static_cast<int>(TextCache[row].size());
}

bool TTable::InMap(int row, int col) const
{
    return row >= 1 && row < static_cast<int>(IsMaster.size()) && col >= 1 &&
           col < static_cast<int>(IsMaster[row].size());
}

void TTable::ThrowOutOfRange(const char* who, int row, int col)
{
    throw Exception(std::string(who) + ": (" + Num(row) + "," + Num(col) + ")越界（行数=" + Num(GetRowCount()) +
                    ",列数=" + Num(GetColCount()) + "）");
}

// Tries the cache, then the cell itself, then the merge map. Once a table with rows and columns is
// preloaded, each grid position is answered from the cache, even with an empty text, so the calls
// below serve positions outside the grid or a reader without a cache. An error from the first
// preload goes to the caller.
std::string TTable::GetCellValueCommon(int row, int col)
{
    if (PreloadEnabled && TextCache.empty())
        PreloadValues();
    if (InTextCache(row, col))
        return StripControlChars(TextCache[row][col]);

    Variant cell;
    std::string text;
    bool haveText = false;
    try {
        cell = TableObj.Call("Cell", {row, col});
    } catch (const automation::AutomationError&) {
        // Checked after the call has failed: a bad position is reported with the table's size, one
        // inside the grid goes on to the merge fallback.
        if (row < 1 || row > GetRowCount() || col < 1 || col > GetColCount())
            ThrowOutOfRange("GetCellValueCommon", row, col);
        if (TextCache.empty()) {
            try {
                PreloadValues();
            } catch (...) {
                // A second failed preload leaves the merge fallback below.
            }
        }
        text = InTextCache(row, col) ? TextCache[row][col] : GetMergedCellValue(row, col);
        haveText = true;
    }
    try {
        if (!haveText)
            text = cell.Get("Range").Get("Text").ToString();
        SetCachedText(row, col, text);
        return StripControlChars(text);
    } catch (...) {
        return {};
    }
}

// Compares the cell count with rows * cols to choose a path. For 3 rows and 4 columns, 12 cells
// mean no merges and the split can stand by itself; 11 cells mean one position is covered, so a
// map is needed before the gaps can be filled.
void TTable::PreloadValues()
{
    const int rows = GetRowCount();
    const int cols = GetColCount();
    if (rows <= 0 || cols <= 0)
        return;
    // Sized before anything is stored, because SetCachedText drops a write to a position the cache
    // does not have.
    TextCache.assign(rows + 1, std::vector<std::string>(cols + 1));
    try {
        int n = 0;
        try {
            n = TableObj.Get("Range").Get("Cells").Get("Count").ToInt32();
        } catch (const std::exception&) {
            // rows * cols is above 0 here, so a failed count leads to the merge path.
            n = 0;
        }
        std::string text;
        const long long fullMarks = static_cast<long long>(rows) * (cols + 1);
        if (static_cast<long long>(rows) * cols == n) {
            try {
                text = TableObj.Get("Range").Get("Text").ToString();
            } catch (const std::exception& e) {
                Log(std::string("PreloadValues: 分支A Table.Range.Text失败: ") + e.what());
                text.clear();
            }
            SplitCellTexts(text, rows, cols);
            // Without merges the text holds one mark per cell and per row
            // end; any more belong to tables nested in the cells, whose marks
            // the split cannot tell from the outer ones.
            if (CountCellMarks(text) > fullMarks)
                ReadEachCell(rows, cols);
            return;
        }
        try {
            text = TableObj.Get("Range").Get("Text").ToString();
        } catch (const std::exception& e) {
            Log(std::string("PreloadValues: Table.Range.Text失败: ") + e.what());
            text.clear();
        }
        SplitCellTexts(text, rows, cols);
        const int marks = CountCellMarks(text);
        // A nested table's marks can make up for the marks that merged cells
        // lack, so a matching count alone does not prove the split right.
        if (static_cast<long long>(marks) == fullMarks && !HasNestedTables())
            InitMergeCache(true, false, rows * cols - n);
        else
            InitMergeCache(false, true, -1);
        FillCoveredTexts();
    } catch (...) {
        // Half-filled texts would pass for a loaded cache; emptied, the next read starts the
        // preload anew.
        TextCache.clear();
        throw;
    }
}

bool TTable::HasNestedTables()
{
    try {
        return TableObj.Get("Tables").Get("Count").ToInt32() > 0;
    } catch (const std::exception&) {
        // A word processor that cannot list nested tables leaves the mark count to decide.
        return false;
    }
}

void TTable::ReadEachCell(int rows, int cols)
{
    try {
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                SetCachedText(r, c, TableObj.Call("Cell", {r, c}).Get("Range").Get("Text").ToString());
    } catch (const automation::AutomationError&) {
        // A position without a cell of its own: the grid has holes after
        // all, and the widths place the cells.
        TextCache.assign(rows + 1, std::vector<std::string>(cols + 1));
        // Reads the cells once more, this time storing each text under the grid column that its
        // width gives.
        InitMergeCache(false, true, -1);
        FillCoveredTexts();
    }
}

// A mark's running number k gives its position, since a row has cols marks for cells and one for
// its end. With 3 columns, k = 3 gives row 1, column 4, the row end, which is skipped; k = 4 gives
// row 2, column 1. Text after the last mark is ignored.
void TTable::SplitCellTexts(const std::string& text, int rows, int cols)
{
    long long k = 0;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\a')
            continue;
        const long long row = k / (cols + 1) + 1;
        const long long col = k % (cols + 1) + 1;
        if (col <= cols && row <= rows)
            SetCachedText(static_cast<int>(row), static_cast<int>(col), text.substr(from, i - from));
        from = i + 1;
        ++k;
    }
}

int TTable::CountCellMarks(const std::string& text)
{
    int n = 0;
    for (const char ch : text)
        if (ch == '\a')
            ++n;
    return n;
}

bool TTable::HasVisibleText(const std::string& text)
{
    for (const char ch : text) {
        // Where char is signed, bytes of 128 and above are negative and would fail the test for
        // 32, so multi-byte text would count as empty.
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 32 && b != 127)
            return true;
    }
    return false;
}

void TTable::SizeMap(int rows, int cols)
{
    IsMaster.assign(rows + 1, std::vector<bool>(cols + 1, false));
    ColSpan.assign(rows + 1, std::vector<std::int32_t>(cols + 1, 0));
    RowSpan.assign(rows + 1, std::vector<std::int32_t>(cols + 1, 0));
    WordCol.assign(rows + 1, std::vector<std::int32_t>(cols + 1, 0));
}

// A map that is ready is kept whatever the arguments say; a rebuild needs ClearMergeCache first.
// The fast build relies on texts already lying at their grid positions and uses expectedMissing;
// the width build works the positions out itself and uses storeText.
void TTable::InitMergeCache(bool fastMode, bool storeText, int expectedMissing)
{
    if (MergeReady)
        return;
    const int rows = GetRowCount();
    const int cols = GetColCount();
    if (rows <= 0 || cols <= 0) {
        MergeReady = true;
        return;
    }
    SizeMap(rows, cols);
    // A width build without usable widths returns with MergeReady still false, so a later request
    // tries again.
    if (fastMode)
        BuildFastMap(rows, cols, expectedMissing);
    else if (!BuildWidthMap(rows, cols, storeText))
        return;
    // Needs ColSpan complete, because a position covered from the left must not lengthen the
    // master above it.
    ComputeRowSpans(rows, cols);
    MergeReady = true;
}

// A row where Cell answers for each column from 1 to cols has one cell per grid column, so its
// widths can serve as the column widths. With 0, BuildWidthMap asks the column objects instead.
int TTable::FindBaseRow(int rows, int cols)
{
    for (int r = 1; r <= rows; ++r) {
        bool all = true;
        for (int c = 1; c <= cols && all; ++c) {
            try {
                TableObj.Call("Cell", {r, c});
            } catch (const std::exception&) {
                all = false;
            }
        }
        if (all)
            return r;
    }
    return 0;
}

// Cells of a row are numbered without regard to joined columns, so widths must tell where each one
// lies. c counts the row's cells, g the grid columns. With column widths 100, 100, 100 and a row
// of two cells, 200 and 100 wide, cell 1 gets g = 1 and span 2, and cell 2 gets g = 3:
// ColSpan[r][1] = 2, WordCol[r][3] = 2.
bool TTable::BuildWidthMap(int rows, int cols, bool storeText)
{
    const int baseRow = FindBaseRow(rows, cols);
    ColWidths.assign(cols + 1, 0.0);
    for (int c = 1; c <= cols; ++c) {
        try {
            if (baseRow > 0)
                ColWidths[c] = TableObj.Call("Cell", {baseRow, c}).Get("Width").ToDouble();
            else
                ColWidths[c] = TableObj.Get("Columns", {c}).Get("Width").ToDouble();
        } catch (const std::exception& e) {
            ColWidths[c] = 0;
            if (baseRow > 0)
                Log("InitMergeCache: 基准行Cell(" + Num(baseRow) + "," + Num(c) + ").Width失败: " + e.what());
            else
                Log("InitMergeCache: 无法获取第" + Num(c) + "列宽度: " + e.what());
        }
    }
    bool anyWidth = false;
    for (int c = 1; c <= cols; ++c)
        anyWidth = anyWidth || ColWidths[c] > 0;
    if (!anyWidth) {
        Log("InitMergeCache: 所有列宽度无效，缓存初始化失败");
        return false;
    }

    for (int r = 1; r <= rows; ++r) {
        int g = 1;
        for (int c = 1; c <= cols && g <= cols; ++c) {
            try {
                const Variant cell = TableObj.Call("Cell", {r, c});
                const double w = cell.Get("Width").ToDouble();
                // The run of grid columns whose summed width is nearest the
                // cell's width; equal differences keep the smaller span.
                double best = 1e30;
                int span = 1;
                double sum = 0;
                // The bound keeps a span inside the grid: from g = 3 of 4 columns, at most 2 are
                // tried.
                for (int k = 1; k <= cols - g + 1; ++k) {
                    sum += ColWidths[g + k - 1];
                    if (sum <= 0)
                        continue;
                    const double diff = std::fabs(w - sum);
                    if (diff < best) {
                        best = diff;
                        span = k;
                    }
                    // Past the cell's width, more columns only add to the difference. For w = 200
                    // and columns of 100, the differences are 100, 0, 100, and the loop ends at
                    // the third with span 2.
                    if (sum > w && diff > best + 1.0)
                        break;
                }
                std::string text;
                if (storeText)
                    text = cell.Get("Range").Get("Text").ToString();
                IsMaster[r][g] = true;
                ColSpan[r][g] = span;
                WordCol[r][g] = c;
                if (storeText)
                    SetCachedText(r, g, text);
                // Comes last, so that an error above still finds g on the column this cell was to
                // take.
                g += span;
            } catch (const std::exception&) {
                // A cell that does not answer takes exactly one grid column.
                IsMaster[r][g] = false;
                ColSpan[r][g] = 0;
                WordCol[r][g] = 0;
                g += 1;
            }
        }
    }
    return true;
}

// The texts already lie at their positions, so what remains is to tell an empty cell from a
// covered position. Each master gets a column span of 1, which leaves covered positions to a
// master above.
void TTable::BuildFastMap(int rows, int cols, int expectedMissing)
{
    bool allEmptyCovered = false;
    // With 12 positions and 11 cells, one is missing. If exactly one text is empty, it is taken as
    // the covered one and no cell is asked; with three empty texts the counts differ and each of
    // the three is tried with Cell.
    if (expectedMissing >= 0) {
        int empty = 0;
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                if (!HasVisibleText(InTextCache(r, c) ? TextCache[r][c] : std::string()))
                    ++empty;
        allEmptyCovered = empty == expectedMissing;
    }
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            bool master;
            if (InTextCache(r, c) && HasVisibleText(TextCache[r][c])) {
                master = true;
            } else if (allEmptyCovered) {
                master = false;
            } else {
                try {
                    TableObj.Call("Cell", {r, c});
                    master = true;
                } catch (const std::exception&) {
                    master = false;
                }
            }
            IsMaster[r][c] = master;
            ColSpan[r][c] = master ? 1 : 0;
            WordCol[r][c] = master ? c : 0;
        }
    }
}

std::vector<std::int32_t> TTable::NearestMasters(int row) const
{
    const auto& masters = IsMaster[static_cast<std::size_t>(row)];
    std::vector<std::int32_t> nearest(masters.size(), 0);
    for (std::size_t c = 1; c < masters.size(); ++c)
        nearest[c] = masters[c] ? static_cast<std::int32_t>(c) : nearest[c - 1];
    return nearest;
}

// With a master in row 1 and uncovered gaps below it in rows 2 and 3, the last rows of the table,
// free[c] is 1 and then 2, so the master's span is 1 + 2 = 3.
void TTable::ComputeRowSpans(int rows, int cols)
{
    // free[c]: how many rows from the current one down continue a master
    // above in column c (no master there, not covered from the left). One
    // pass from the last row up, so the cost is one step per position.
    std::vector<std::int32_t> free(static_cast<std::size_t>(cols) + 1, 0);
    for (int r = rows; r >= 1; --r) {
        const auto nearest = NearestMasters(r);
        for (int c = 1; c <= cols; ++c) {
            if (IsMaster[r][c]) {
                RowSpan[r][c] = 1 + free[c];
                free[c] = 0;
                continue;
            }
            const int left = nearest[c - 1];
            // The nearest master is the sole candidate, as spans in a row do not overlap. A master
            // at 2 with span 3 reaches 2 + 3 - 1 = 4, so it covers column 4 but not 5.
            const bool covered = left > 0 && ColSpan[r][left] > 1 && left + ColSpan[r][left] - 1 >= c;
            free[c] = covered ? 0 : free[c] + 1;
        }
    }
}

bool TTable::IsHorizontallyCovered(int row, int col) const
{
    if (!InMap(row, 1))
        return false;
    for (int cc = col - 1; cc >= 1; --cc) {
        if (cc < static_cast<int>(IsMaster[row].size()) && IsMaster[row][cc])
            return ColSpan[row][cc] > 1 && cc + ColSpan[row][cc] - 1 >= col;
    }
    return false;
}

// Tries the position itself, then its row to the left, then the rows above from the nearest up. A
// master at (1,2) spanning 2 columns and 3 rows covers (3,3), since 2 + 2 - 1 = 3 and 1 + 3 - 1 =
// 3. FillCoveredTexts follows the same order, so the two must change together. Without a match the
// position itself comes back and a debug line is written.
void TTable::FindParentCell(int row, int col, int& pRow, int& pCol) const
{
    if (InMap(row, col) && IsMaster[row][col]) {
        pRow = row;
        pCol = col;
        return;
    }
    // The nearest master at or left of `from` in one row, or 0.
    auto nearestMaster = [this](int r, int from) {
        if (r < 1 || r >= static_cast<int>(IsMaster.size()))
            return 0;
        const int last = static_cast<int>(IsMaster[r].size()) - 1;
        for (int cc = std::min(from, last); cc >= 1; --cc)
            if (IsMaster[r][cc])
                return cc;
        return 0;
    };
    const int left = nearestMaster(row, col - 1);
    if (left > 0 && left + ColSpan[row][left] - 1 >= col) {
        pRow = row;
        pCol = left;
        return;
    }
    for (int rr = row - 1; rr >= 1; --rr) {
        const int cc = nearestMaster(rr, col);
        if (cc > 0 && cc + ColSpan[rr][cc] - 1 >= col && rr + RowSpan[rr][cc] - 1 >= row) {
            pRow = rr;
            pCol = cc;
            return;
        }
    }
    pRow = row;
    pCol = col;
    const int rows = IsMaster.empty() ? 0 : static_cast<int>(IsMaster.size()) - 1;
    const int cols = rows > 0 ? static_cast<int>(IsMaster[0].size()) - 1 : 0;
    std::string diag = "FindParentCell: 未找到(" + Num(row) + "," + Num(col) + ")的主格 [表大小=" + Num(rows) + "x" +
                       Num(cols) + "]" + " 第一行单元格:";
    for (int c = 1; c <= cols; ++c) {
        if (InTextCache(1, c)) {
            const std::string& t = TextCache[1][c];
            diag += " [C" + Num(c) + "]=" + (t.size() > 30 ? t.substr(0, 30) + "..." : t);
        } else {
            diag += " [C" + Num(c) + "]=(N/A)";
        }
    }
    TLogger::Debug(diag);
}

void TTable::FillCoveredTexts()
{
    // Every covered position gets the parent that FindParentCell names, in
    // one pass over the grid. For each column, open[c] holds the masters of
    // the rows above that cover column c and still reach the current row,
    // nearest last; a master that a nearer one outreaches can never be the
    // answer and is dropped. Each master enters and leaves a column's list
    // once, so the whole fill costs a few steps per position.
    struct Reach {
        std::int32_t row;
        std::int32_t col;
        std::int32_t lastRow;
    };
    const int rows = static_cast<int>(IsMaster.size()) - 1;
    if (rows < 1)
        return;
    const int cols = static_cast<int>(IsMaster[1].size()) - 1;
    std::vector<std::vector<Reach>> open(static_cast<std::size_t>(std::max(cols, 0)) + 1);
    for (int r = 1; r <= rows; ++r) {
        const auto nearest = NearestMasters(r);
        for (int c = 1; c <= cols; ++c) {
            if (IsMaster[r][c])
                continue;
            int pr = 0;
            int pc = 0;
            const int left = nearest[c - 1];
            auto& above = open[static_cast<std::size_t>(c)];
            // lastRow falls from front to back, because a push first drops entries that reach no
            // farther; expired masters are therefore all at the back.
            while (!above.empty() && above.back().lastRow < r)
                above.pop_back();
            if (left > 0 && left + ColSpan[r][left] - 1 >= c) {
                pr = r;
                pc = left;
            } else if (!above.empty()) {
                pr = above.back().row;
                pc = above.back().col;
            }
            if (pr > 0 && InTextCache(pr, pc))
                SetCachedText(r, c, TextCache[pr][pc]);
        }
        // Follows the filling of this row, so that the lookups above find masters of earlier rows
        // only.
        for (int c = 1; c <= cols; ++c) {
            const int m = nearest[c];
            if (m == 0 || m + ColSpan[r][m] - 1 < c)
                continue;
            const Reach reach{r, m, r + RowSpan[r][m] - 1};
            auto& above = open[static_cast<std::size_t>(c)];
            while (!above.empty() && above.back().lastRow <= reach.lastRow)
                above.pop_back();
            above.push_back(reach);
        }
    }
}

// Asks the document, not TextCache, and builds the map first if needed. Cell takes WordCol, not
// the grid column: where a row's first cell spans columns 1 and 2, grid column 3 is Cell(row, 2).
std::string TTable::GetMergedCellValue(int row, int col)
{
    if (!MergeReady)
        InitMergeCache(false, false, -1);
    if (row < 1 || row > GetRowCount() || col < 1 || col > GetColCount())
        ThrowOutOfRange("GetMergedCellValue", row, col);
    if (InMap(row, col) && IsMaster[row][col])
        return TableObj.Call("Cell", {row, WordCol[row][col]}).Get("Range").Get("Text").ToString();
    int pr = 0;
    int pc = 0;
    FindParentCell(row, col, pr, pc);
    const int wordCol = InMap(pr, pc) ? WordCol[pr][pc] : 0;
    return TableObj.Call("Cell", {pr, wordCol}).Get("Range").Get("Text").ToString();
}

// Ignores positions outside the cache, so callers can store without testing whether one exists.
void TTable::SetCachedText(int row, int col, const std::string& text)
{
    if (InTextCache(row, col))
        TextCache[row][col] = text;
}

// The texts go too, since those of covered positions were derived from this map; the row and
// column counts stay.
void TTable::ClearMergeCache()
{
    MergeReady = false;
    IsMaster.clear();
    ColSpan.clear();
    RowSpan.clear();
    WordCol.clear();
    ColWidths.clear();
    ClearTextCache();
}

} // namespace zantoro
