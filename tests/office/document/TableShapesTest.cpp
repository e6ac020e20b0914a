// Table shapes of real and of damaged files, read through the built-in word
// processor and the table reader as the check reads them: every grid
// position's text, as the word processor shows the table.
#include "office/Document.h"
#include "office/Table.h"
#include "office/WordApp.h"
#include "platform/wordproc/WordProcessor.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zantoro;
using namespace zantoro::test;

namespace {

using Grid = std::vector<std::vector<std::string>>;

std::string Tc(const std::string& text, const std::string& tcPr = {})
{
    return "<w:tc>" + (tcPr.empty() ? std::string() : "<w:tcPr>" + tcPr + "</w:tcPr>") +
           ParagraphXml(text.empty() ? std::string() : RunXml(text)) + "</w:tc>";
}

std::string Tr(const std::string& cells, const std::string& trPr = {})
{
    return "<w:tr>" + (trPr.empty() ? std::string() : "<w:trPr>" + trPr + "</w:trPr>") + cells + "</w:tr>";
}

std::string Tbl(const std::string& rows, int gridColumns = 2)
{
    std::string grid = "<w:tblGrid>";
    for (int c = 0; c < gridColumns; ++c)
        grid += "<w:gridCol w:w=\"2000\"/>";
    return "<w:tbl>" + grid + "</w:tblGrid>" + rows + "</w:tbl>";
}

const std::string kDeleted = "<w:del w:id=\"1\" w:author=\"审阅人\" w:date=\"2024-01-01T00:00:00Z\"/>";
const std::string kInserted = "<w:ins w:id=\"2\" w:author=\"审阅人\" w:date=\"2024-01-01T00:00:00Z\"/>";

class TableShapes : public ::testing::Test {
protected:
    static void SetUpTestSuite() { wordproc::RegisterWordProcessor(); }

    // The grid texts of every table of a body that holds tblXml between two
    // paragraphs, and the body's text outside the tables.
    std::vector<Grid> Read(const std::string& tblXml, std::string* text = nullptr)
    {
        DocxBuilder b;
        b.AddParagraph("前文");
        b.AddRawBodyXml(tblXml);
        b.AddParagraph("后文");
        const std::string path = dir.file("t.docx");
        b.Save(path);
        auto doc = app->OpenDocumentReadOnly(path);
        automation::Variant content;
        doc->GetRange(0, doc->GetContentEnd())->GetComRange(content);
        if (text)
            *text = content.Get("Text").ToString();
        std::vector<Grid> out;
        const auto tables = content.Get("Tables");
        for (int i = 1; i <= tables.Get("Count").ToInt32(); ++i) {
            TTable t(tables.Call("Item", {i}));
            Grid g(static_cast<std::size_t>(t.GetRowCount()));
            for (int r = 1; r <= t.GetRowCount(); ++r)
                for (int c = 1; c <= t.GetColCount(); ++c)
                    g[static_cast<std::size_t>(r - 1)].push_back(t.GetCellValue(r, c));
            out.push_back(std::move(g));
        }
        return out;
    }

    // Exits with 0 when the table reads as one two-row table of 63 columns
    // under the limit.
    [[noreturn]] void ReadUnderLimit(const std::string& xml)
    {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 1ull << 30;
        setrlimit(RLIMIT_AS, &limit);
        const auto tables = Read(xml);
        std::exit(tables.size() == 1 && tables[0].size() == 2 && tables[0][0].size() == 63 ? 0 : 1);
    }

    TempDir dir;
    std::unique_ptr<TWordApp> app = std::make_unique<TWordApp>();
};

// Rows whose deletion is tracked are not in the final view; inserted rows are.
TEST_F(TableShapes, TrackedRowsReadAsTheFinalView)
{
    struct Case {
        const char* name;
        std::string xml;
        std::vector<Grid> tables;
    } cases[] = {
        {"a deleted row between two rows",
         Tbl(Tr(Tc("甲") + Tc("乙")) + Tr(Tc("删一") + Tc("删二"), kDeleted) + Tr(Tc("丙") + Tc("丁"))),
         {{{"甲", "乙"}, {"丙", "丁"}}}},
        {"an inserted row",
         Tbl(Tr(Tc("甲") + Tc("乙")) + Tr(Tc("新一") + Tc("新二"), kInserted)),
         {{{"甲", "乙"}, {"新一", "新二"}}}},
        {"every row deleted", Tbl(Tr(Tc("删一") + Tc("删二"), kDeleted) + Tr(Tc("删三") + Tc("删四"), kDeleted)), {}},
        {"a deleted row that alone needs three columns",
         Tbl(Tr(Tc("甲") + Tc("乙")) + Tr(Tc("删一") + Tc("删二") + Tc("删三"), kDeleted)),
         {{{"甲", "乙"}}}},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(Read(c.xml, &text), c.tables) << c.name;
        EXPECT_EQ(text.find("删"), std::string::npos) << c.name;
    }
}

// Word drops a table without rows and one whose rows hold no cells; the
// older w:hMerge merge reads as a span, its text repeated into the covered
// position as a w:gridSpan merge's is.
TEST_F(TableShapes, EmptyTablesAreDroppedAndHorizontalMergesSpan)
{
    const std::string restart = "<w:hMerge w:val=\"restart\"/>";
    const std::string cont = "<w:hMerge/>";
    struct Case {
        const char* name;
        std::string xml;
        std::vector<Grid> tables;
    } cases[] = {
        {"no rows", Tbl(""), {}},
        {"one row without cells", Tbl(Tr("")), {}},
        {"a row without cells after a real one", Tbl(Tr(Tc("甲") + Tc("乙")) + Tr("")), {{{"甲", "乙"}}}},
        {"hMerge over two columns",
         Tbl(Tr(Tc("合并", restart) + Tc("", cont) + Tc("右")) + Tr(Tc("a") + Tc("b") + Tc("c")), 3),
         {{{"合并", "合并", "右"}, {"a", "b", "c"}}}},
        {"hMerge over three columns",
         Tbl(Tr(Tc("表头", restart) + Tc("", cont) + Tc("", "<w:hMerge w:val=\"continue\"/>")) +
                 Tr(Tc("a") + Tc("b") + Tc("c")),
             3),
         {{{"表头", "表头", "表头"}, {"a", "b", "c"}}}},
        {"a continuation's own text follows the merged cell's",
         Tbl(Tr(Tc("前", restart) + Tc("后", cont)) + Tr(Tc("a") + Tc("b"))),
         {{{"前后", "前后"}, {"a", "b"}}}},
        {"a continuation without a merge before it is a cell of its own",
         Tbl(Tr(Tc("甲") + Tc("乙", cont)) + Tr(Tc("a") + Tc("b"))),
         {{{"甲", "乙"}, {"a", "b"}}}},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(Read(c.xml, &text), c.tables) << c.name;
        EXPECT_EQ(text.substr(0, 7), "前文\r") << c.name;
    }
}

// Spans and skipped columns far beyond the 63 columns a table can hold are
// repaired as the word processor repairs them: the table keeps 63 columns
// and every cell its text.
TEST_F(TableShapes, DamagedSpansAreCappedAtTheColumnLimit)
{
    auto wideRow = [](const std::string& tcPr) { return Tbl(Tr(Tc("宽", tcPr) + Tc("尾")) + Tr(Tc("a") + Tc("b"))); };
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> row1; // the first columns of row 1 ...
        std::vector<std::string> row2;
    } cases[] = {
        {"gridSpan 200000", wideRow("<w:gridSpan w:val=\"200000\"/>"), {"宽", "宽"}, {"a", "b", ""}},
        {"gridSpan 2000000", wideRow("<w:gridSpan w:val=\"2000000\"/>"), {"宽", "宽"}, {"a", "b", ""}},
        {"gridSpan 100000000", wideRow("<w:gridSpan w:val=\"100000000\"/>"), {"宽", "宽"}, {"a", "b", ""}},
        {"gridBefore 10000000",
         Tbl(Tr(Tc("左") + Tc("右"), "<w:gridBefore w:val=\"10000000\"/>") + Tr(Tc("a"))),
         {"", ""},
         {"a", "", ""}},
    };
    for (const auto& c : cases) {
        const auto tables = Read(c.xml);
        ASSERT_EQ(tables.size(), 1u) << c.name;
        const Grid& g = tables[0];
        ASSERT_EQ(g.size(), 2u) << c.name;
        ASSERT_EQ(g[0].size(), 63u) << c.name;
        for (std::size_t k = 0; k < c.row1.size(); ++k)
            EXPECT_EQ(g[0][k], c.row1[k]) << c.name << " row 1 column " << k + 1;
        for (std::size_t k = 0; k < c.row2.size(); ++k)
            EXPECT_EQ(g[1][k], c.row2[k]) << c.name << " row 2 column " << k + 1;
        // The row's last cell keeps the last column.
        EXPECT_EQ(g[0][62], std::string(c.name).rfind("gridBefore", 0) == 0 ? "右" : "尾") << c.name;
    }
}

// A row with more cells than a table can have columns: the cells past the
// last column read into the last one, so no text is lost.
TEST_F(TableShapes, CellsPastTheColumnLimitJoinTheLastCell)
{
    std::string cells;
    for (int i = 1; i <= 65; ++i)
        cells += Tc(std::to_string(i));
    const auto tables = Read(Tbl(Tr(cells), 65));
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0][0].size(), 63u);
    EXPECT_EQ(tables[0][0][61], "62");
    EXPECT_EQ(tables[0][0][62], "636465");
}

// A damaged file with a huge span or skip is read under a 1 GB address
// space, in a child process of its own.
TEST_F(TableShapes, DamagedSpansReadWithinOneGigabyteOfAddressSpace)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#else
    const std::string files[] = {
        Tbl(Tr(Tc("宽", "<w:gridSpan w:val=\"100000000\"/>") + Tc("尾")) + Tr(Tc("a") + Tc("b"))),
        Tbl(Tr(Tc("左") + Tc("右"), "<w:gridBefore w:val=\"10000000\"/>") + Tr(Tc("a"))),
    };
    ::testing::FLAGS_gtest_death_test_style = "fast";
    for (const auto& xml : files) {
        EXPECT_EXIT(ReadUnderLimit(xml), ::testing::ExitedWithCode(0), "");
    }
#endif
}

} // namespace
