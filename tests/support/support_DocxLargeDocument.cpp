#include "support/support_DocxLargeDocument.h"

#include "support/support_DocxBuilder.h"

#include <array>
#include <string>

namespace zantoro::test {

namespace {

constexpr std::array<const char*, 12> kPhrases = {
    "根据项目实施方案的总体要求，",           "各责任单位应当按照时间节点完成相应工作，",
    "并对执行过程中发现的问题及时整改。",     "本章所述指标均以年度统计数据为准，",
    "数据来源于各部门报送的正式报表，",       "如有差异以审计结果为最终依据。",
    "在推进过程中要坚持问题导向和目标导向，", "统筹兼顾质量、进度与安全三方面的要求，",
    "确保各项措施落到实处、取得实效。",       "对于跨部门协作事项，",
    "由牵头单位组织召开专题会议研究解决，",   "形成会议纪要并抄送相关单位备案。"};

std::string BodyText(int seed, int phrases)
{
    std::string out;
    for (int i = 0; i < phrases; ++i)
        out += kPhrases[static_cast<std::size_t>((seed * 7 + i * 5) % static_cast<int>(kPhrases.size()))];
    return out;
}

DocxLevel Level(int ilvl, const char* fmt, const char* text, bool legal)
{
    DocxLevel l;
    l.ilvl = ilvl;
    l.numFmt = fmt;
    l.lvlText = text;
    l.isLgl = legal;
    return l;
}

} // namespace

LargeDocxStats WriteLargeDocx(const std::filesystem::path& path, int scale)
{
    DocxBuilder b;
    LargeDocxStats stats;
    for (int level = 1; level <= 4; ++level) {
        DocxStyle s;
        s.id = "Heading" + std::to_string(level);
        s.name = "heading " + std::to_string(level);
        s.basedOn = "Normal";
        s.outlineLevel = level;
        s.numId = 1;
        s.ilvl = level - 1;
        b.AddStyle(s);
    }
    b.AddAbstractNum(1, {Level(0, "chineseCounting", "第%1章", false), Level(1, "decimal", "%1.%2", true),
                         Level(2, "decimal", "%1.%2.%3", true), Level(3, "decimal", "%1.%2.%3.%4", true)});
    b.AddNum(1, 1);

    constexpr int kLevels[] = {1, 2, 3, 4, 4, 3, 4, 2, 3, 4};
    const int headings = 2000 * scale;
    int tableCounter = 0;
    for (int h = 0; h < headings; ++h) {
        const int level = kLevels[h % 10];
        const std::string title = "工作安排与落实情况说明" + std::to_string(h + 1);
        b.AddParagraph(title, "Heading" + std::to_string(level));
        stats.textBytes += title.size();
        ++stats.headings;
        ++stats.paragraphs;
        for (int p = 0; p < 4; ++p) {
            const std::string text = BodyText(h * 4 + p, 5 + (h + p) % 3);
            b.AddParagraph(text);
            stats.textBytes += text.size();
            ++stats.paragraphs;
        }
        if (h % 20 == 3 || h % 20 == 10 || h % 20 == 17) {
            DocxTable t;
            t.gridTwips = {2000, 2400, 2000, 2000};
            for (int r = 0; r < 6; ++r) {
                DocxRow row;
                for (int c = 0; c < 4; ++c) {
                    if (r == 0 && c == 1 && tableCounter % 3 == 0)
                        continue; // covered by the header cell over two columns
                    auto cell =
                        DocxCell::Text(r == 0 ? "项目" + std::to_string(c + 1) : BodyText(r * 4 + c + tableCounter, 1));
                    if (r == 0 && c == 0 && tableCounter % 3 == 0) {
                        cell.gridSpan = 2;
                        cell.widthTwips = 4400;
                    }
                    if (c == 3 && tableCounter % 5 == 0 && (r == 1 || r == 2)) {
                        cell.vMerge = r == 1 ? DocxVMerge::Restart : DocxVMerge::Continue;
                        if (r == 2)
                            cell.paragraphs[0].text.clear();
                    }
                    stats.textBytes += cell.paragraphs[0].text.size();
                    row.cells.push_back(std::move(cell));
                }
                t.rows.push_back(std::move(row));
            }
            b.AddTable(t);
            ++stats.tables;
            ++tableCounter;
        }
    }
    b.Save(path);
    return stats;
}

} // namespace zantoro::test
