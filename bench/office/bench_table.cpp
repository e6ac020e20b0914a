// Times the table reader on tables with merged cells (2000 x 8 with many
// small merges, and merges over a whole column or a whole row),
// read cell by cell through GetCellValue, against a counting table object
// that answers like the word processor: whole text with cell and row-end
// marks, Cell(r, c) failing for positions a merge covers.
#include "office/Table.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/Object.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zantoro;
using namespace zantoro::automation;

namespace {

struct Counts {
    std::map<std::string, long> byMember;
    long total = 0;
};

// Cell text per cell index of each row; "" with hole = true for covered ones.
struct Model {
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<std::string>> text;
    std::vector<std::vector<bool>> hole;
    std::vector<std::vector<double>> width;
    Counts counts;
};

class Leaf : public Object {
public:
    Leaf(Model& m, std::map<std::string, Variant> values) : m_(m), values_(std::move(values)) {}
    Variant Invoke(InvokeKind, const std::string& member, const Args&) override
    {
        ++m_.counts.byMember[member];
        ++m_.counts.total;
        auto it = values_.find(member);
        if (it == values_.end())
            ThrowUnknown("Leaf", member);
        return it->second;
    }

private:
    Model& m_;
    std::map<std::string, Variant> values_;
};

class CountingTable : public Object {
public:
    explicit CountingTable(Model& m) : m_(m) {}
    Variant Invoke(InvokeKind, const std::string& member, const Args& args) override
    {
        ++m_.counts.byMember[member];
        ++m_.counts.total;
        if (Is(member, "Rows"))
            return Variant(std::make_shared<Leaf>(m_, std::map<std::string, Variant>{{"Count", m_.rows}}));
        if (Is(member, "Columns"))
            return Variant(std::make_shared<Leaf>(m_, std::map<std::string, Variant>{{"Count", m_.cols}}));
        if (Is(member, "Range")) {
            int cells = 0;
            std::string whole;
            for (int r = 0; r < m_.rows; ++r) {
                for (std::size_t c = 0; c < m_.text[r].size(); ++c) {
                    cells += !m_.hole[r][c];
                    whole += m_.text[r][c] + "\r\a";
                }
                whole += "\r\a";
            }
            auto cellsObj = std::make_shared<Leaf>(m_, std::map<std::string, Variant>{{"Count", cells}});
            return Variant(std::make_shared<Leaf>(
                m_, std::map<std::string, Variant>{{"Cells", Variant(cellsObj)}, {"Text", whole}}));
        }
        if (Is(member, "Cell")) {
            const int r = Arg(args, 0).ToInt32();
            const int c = Arg(args, 1).ToInt32();
            if (r < 1 || r > m_.rows || c < 1 || c > static_cast<int>(m_.text[r - 1].size()) || m_.hole[r - 1][c - 1])
                throw AutomationError("集合所要求的成员不存在。");
            auto range =
                std::make_shared<Leaf>(m_, std::map<std::string, Variant>{{"Text", m_.text[r - 1][c - 1] + "\r\a"}});
            return Variant(std::make_shared<Leaf>(
                m_, std::map<std::string, Variant>{{"Range", Variant(range)}, {"Width", m_.width[r - 1][c - 1]}}));
        }
        ThrowUnknown("Table", member);
    }

private:
    Model& m_;
};

std::string CellText(int r, int c)
{
    return "第" + std::to_string(r) + "行第" + std::to_string(c) + "列的内容，含中文文本";
}

// Column 1 merged vertically over each pair of rows: every row keeps all
// its cell marks, so the fast mode applies.
Model VerticalMerges(int rows, int cols)
{
    Model m;
    m.rows = rows;
    m.cols = cols;
    for (int r = 1; r <= rows; ++r) {
        std::vector<std::string> t;
        std::vector<bool> h;
        for (int c = 1; c <= cols; ++c) {
            const bool covered = c == 1 && r % 2 == 0;
            t.push_back(covered ? std::string() : CellText(r, c));
            h.push_back(covered);
        }
        m.text.push_back(t);
        m.hole.push_back(h);
        m.width.push_back(std::vector<double>(cols, 60));
    }
    return m;
}

// Every tenth row has its first two columns merged horizontally: those rows
// lose a cell mark, so the width mode has to run.
Model HorizontalMerges(int rows, int cols)
{
    Model m;
    m.rows = rows;
    m.cols = cols;
    for (int r = 1; r <= rows; ++r) {
        std::vector<std::string> t;
        std::vector<bool> h;
        std::vector<double> w;
        const bool merged = r % 10 == 5;
        for (int c = 1; c <= cols; ++c) {
            if (merged && c == 2)
                continue;
            t.push_back(CellText(r, c));
            h.push_back(false);
            w.push_back(merged && c == 1 ? 120 : 60);
        }
        m.text.push_back(t);
        m.hole.push_back(h);
        m.width.push_back(w);
    }
    return m;
}

// Column 1 merged vertically over every row: each covered position's master
// is the first row's cell.
Model OneTallMerge(int rows, int cols)
{
    Model m = VerticalMerges(rows, cols);
    for (int r = 2; r <= rows; ++r) {
        m.text[r - 1][0].clear();
        m.hole[r - 1][0] = true;
    }
    return m;
}

// A two-row table whose first row is one cell over all but the last column,
// as another word processor may hand over a damaged span: the width mode
// places it, and every covered position's master is that one cell.
Model OneWideMerge(int cols)
{
    Model m;
    m.rows = 2;
    m.cols = cols;
    m.text = {{CellText(1, 1), CellText(1, 2)}, {}};
    m.hole = {{false, false}, {}};
    m.width = {{60.0 * (cols - 1), 60}, {}};
    for (int c = 1; c <= cols; ++c) {
        m.text[1].push_back(CellText(2, c));
        m.hole[1].push_back(false);
        m.width[1].push_back(60);
    }
    return m;
}

void Run(const char* name, Model m)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    {
        TTable table{Variant(std::make_shared<CountingTable>(m))};
        const int rows = table.GetRowCount();
        const int cols = table.GetColCount();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                bytes += table.GetCellValue(r, c).size();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-40s %8.1f ms  %zu text bytes  automation calls %ld (Cell %ld, Width %ld)\n", name, ms, bytes,
                m.counts.total, m.counts.byMember["Cell"], m.counts.byMember["Width"]);
}

} // namespace

int main()
{
    Run("2000x8, vertical merges (fast mode)", VerticalMerges(2000, 8));
    Run("2000x8, horizontal merges (width mode)", HorizontalMerges(2000, 8));
    Run("20000x8, column 1 merged over all rows", OneTallMerge(20000, 8));
    Run("2x20000, row 1 one cell over 19999 columns", OneWideMerge(20000));
    return 0;
}
