/*
 * Builds tables that hold other tables and pairs them with results written out by hand: the text
 * at the outer grid positions and the flat list of paragraph texts. Small helpers assemble the
 * cells, and NestedTableCases combines them. The expectations are literals, not derived from the
 * tables, so a change to a table needs the same change in both lists.
 */
#include "support/support_NestedTables.h"

namespace zantoro::test {

namespace {

// `after` becomes the cell's paragraph. Nested tables are written before paragraphs, so the
// expected text has the nested cells first and `after` last.
DocxCell Holding(DocxTable nested, std::string after)
{
    DocxCell cell = DocxCell::Text(std::move(after));
    cell.tables.push_back(std::move(nested));
    return cell;
}

DocxCell Merged(std::string text, DocxVMerge vMerge)
{
    DocxCell cell = DocxCell::Text(std::move(text));
    cell.vMerge = vMerge;
    return cell;
}

DocxTable Outer(DocxCell host)
{
    DocxTable t =
        DocxTable::Grid({2400, 4800}, {{"项目", "说明"}, {"数据采集", ""}, {"数据共享", "按需共享，分级授权"}});
    // Replaces the empty cell beside "数据采集" (row 1, column 1, counted from 0) as a whole.
    t.rows[1].cells[1] = std::move(host);
    return t;
}

} // namespace

std::vector<NestedTableCase> NestedTableCases()
{
    std::vector<NestedTableCase> cases;

    const DocxTable stages = DocxTable::Grid({1200, 1200}, {{"阶段", "状态"}, {"一期", "已完成"}});
    cases.push_back(
        {"OneLevel",
         Outer(Holding(stages, "详见附录A。")),
         {{"项目", "说明"}, {"数据采集", "阶段状态一期已完成详见附录A。"}, {"数据共享", "按需共享，分级授权"}},
         {"项目", "说明", "数据采集", "阶段", "状态", "一期", "已完成", "详见附录A。", "数据共享",
          "按需共享，分级授权"}});

    DocxTable twoLevels = DocxTable::Grid({1200, 1200}, {{"阶段", "状态"}, {"一期", ""}});
    // The innermost table goes in ahead of "已完成", so its two texts come between "一期" and "已完成" in
    // the expectations.
    twoLevels.rows[1].cells[1] = Holding(DocxTable::Grid({600, 600}, {{"子项", "子状态"}}), "已完成");
    cases.push_back({"TwoLevels",
                     Outer(Holding(twoLevels, "详见附录A。")),
                     {{"项目", "说明"},
                      {"数据采集", "阶段状态一期子项子状态已完成详见附录A。"},
                      {"数据共享", "按需共享，分级授权"}},
                     {"项目", "说明", "数据采集", "阶段", "状态", "一期", "子项", "子状态", "已完成", "详见附录A。",
                      "数据共享", "按需共享，分级授权"}});

    // The header's two missing cell marks and the nested table's two extra
    // ones cancel out: the whole text has as many marks as a table whose
    // rows all hold every cell.
    DocxTable header;
    header.gridTwips = {2000, 2000, 2000};
    DocxCell wide = DocxCell::Text("合并表头");
    // Counting a mark per cell and per row end, the outer table has 1 + 3 + 2 = 6. The nested
    // single cell adds one of each, giving 8, as does a full 2 × 3 table with 6 + 2.
    wide.gridSpan = 3;
    wide.widthTwips = 6000;
    header.rows = {DocxRow{{wide}}, DocxRow{{DocxCell::Text("甲"), DocxCell::Text("乙"),
                                             Holding(DocxTable::Grid({1000}, {{"内"}}), "外")}}};
    cases.push_back({"MergedHeaderOverNested",
                     header,
                     {{"合并表头", "合并表头", "合并表头"}, {"甲", "乙", "内外"}},
                     {"合并表头", "甲", "乙", "内", "外"}});

    // The continuing cell is empty, yet the grid expects "合并列" in both rows, because a merged cell
    // counts for each position it covers. The flat list names it once and has no entry for the
    // empty paragraph.
    DocxTable column;
    column.gridTwips = {2000, 3000};
    column.rows = {DocxRow{{Merged("合并列", DocxVMerge::Restart),
                            Holding(DocxTable::Grid({1400, 1400}, {{"x1", "x2"}}), "说明一")}},
                   DocxRow{{Merged("", DocxVMerge::Continue), DocxCell::Text("说明二")}}};
    cases.push_back({"NestedBesideVerticalMerge",
                     column,
                     {{"合并列", "x1x2说明一"}, {"合并列", "说明二"}},
                     {"合并列", "x1", "x2", "说明一", "说明二"}});
    return cases;
}

} // namespace zantoro::test
