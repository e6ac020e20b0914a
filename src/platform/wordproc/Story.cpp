#include "platform/wordproc/Story.h"

#include "platform/wordproc/Numbering.h"
#include "platform/wordproc/StyleSheet.h"
#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/XmlUtil.h"

#include <algorithm>
#include <cstdlib>

namespace zantoro::wordproc {

namespace {

// Calls f(element, run, text) for every text-bearing element of a paragraph
// (or of one of its inline containers), in document order.
template <typename F> void WalkInline(const pugi::xml_node& container, F& f)
{
    for (auto child = container.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = LocalName(child.name());
        if (std::strcmp(name, "r") == 0) {
            for (auto e = child.first_child(); e; e = e.next_sibling()) {
                if (e.type() != pugi::node_element)
                    continue;
                const char* en = LocalName(e.name());
                if (std::strcmp(en, "t") == 0) {
                    f(e, child, std::string_view(e.child_value()), true);
                } else if (std::strcmp(en, "tab") == 0) {
                    f(e, child, std::string_view("\t"), false);
                } else if (std::strcmp(en, "br") == 0) {
                    const std::string type = Attribute(e, "type").as_string();
                    f(e, child, type == "page" ? std::string_view("\f") : std::string_view("\v"), false);
                } else if (std::strcmp(en, "cr") == 0) {
                    f(e, child, std::string_view("\v"), false);
                } else if (std::strcmp(en, "noBreakHyphen") == 0) {
                    f(e, child, std::string_view("\x1e"), false);
                } else if (std::strcmp(en, "softHyphen") == 0) {
                    f(e, child, std::string_view("\x1f"), false);
                }
            }
        } else if (std::strcmp(name, "hyperlink") == 0 || std::strcmp(name, "ins") == 0 ||
                   std::strcmp(name, "smartTag") == 0 || std::strcmp(name, "customXml") == 0 ||
                   std::strcmp(name, "fldSimple") == 0 || std::strcmp(name, "moveTo") == 0 ||
                   std::strcmp(name, "dir") == 0 || std::strcmp(name, "bdo") == 0) {
            WalkInline(child, f);
        } else if (std::strcmp(name, "sdt") == 0) {
            if (auto content = ChildElement(child, "sdtContent"))
                WalkInline(content, f);
        }
    }
}

class StoryBuilder {
public:
    StoryBuilder(Story& story, const StyleSheet& styles, const Numbering& numbering)
        : story_(story), styles_(styles), numbering_(numbering)
    {
    }

    void Blocks(const pugi::xml_node& container, int table, int topTable)
    {
        for (auto child = container.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            const char* name = LocalName(child.name());
            if (std::strcmp(name, "p") == 0) {
                Paragraph(child, table, topTable);
            } else if (std::strcmp(name, "tbl") == 0) {
                Table(child, table, topTable);
            } else if (std::strcmp(name, "sdt") == 0) {
                if (auto content = ChildElement(child, "sdtContent"))
                    Blocks(content, table, topTable);
            } else if (std::strcmp(name, "customXml") == 0) {
                Blocks(child, table, topTable);
            }
        }
    }

private:
    void Paragraph(const pugi::xml_node& p, int table, int topTable)
    {
        StoryParagraph para;
        para.node = p;
        para.table = table;
        para.topTable = topTable;
        auto collect = [&para](const pugi::xml_node&, const pugi::xml_node&, std::string_view text, bool) {
            para.text.append(text);
        };
        WalkInline(p, collect);
        para.text += '\r';

        int ownLevel = 0, ownNumId = -1, ownIlvl = -1;
        std::string styleId;
        if (auto pPr = ChildElement(p, "pPr")) {
            styleId = ChildVal(pPr, "pStyle");
            const int lvl = ChildIntVal(pPr, "outlineLvl", -1);
            if (lvl >= 0 && lvl <= 9)
                ownLevel = lvl + 1;
            if (auto numPr = ChildElement(pPr, "numPr")) {
                ownNumId = ChildIntVal(numPr, "numId", -1);
                ownIlvl = ChildIntVal(numPr, "ilvl", -1);
            }
        }
        para.style = styleId.empty() ? -1 : styles_.FindById(styleId);
        if (para.style < 0)
            para.style = styles_.DefaultParagraphStyle();
        const StyleInfo* style = para.style >= 0 ? &styles_.At(para.style) : nullptr;
        para.outlineLevel = ownLevel > 0 ? ownLevel : (style ? style->outlineLevel : kBodyTextLevel);

        int numId = ownNumId, ilvl = ownIlvl;
        if (numId < 0 && para.style >= 0) {
            int styleIlvl = -1;
            styles_.EffectiveNumbering(para.style, numId, styleIlvl);
            if (ilvl < 0)
                ilvl = styleIlvl >= 0 ? styleIlvl : numbering_.LevelForStyle(numId, style->id);
        }
        if (numId > 0 && numbering_.Has(numId)) {
            para.numId = numId;
            para.ilvl = ilvl < 0 ? 0 : ilvl;
        }
        Push(std::move(para));
    }

    void Table(const pugi::xml_node& tbl, int parent, int topTable)
    {
        const int index = static_cast<int>(story_.tables.size());
        story_.tables.emplace_back();
        story_.tables.back().depth = parent < 0 ? 0 : story_.tables[static_cast<std::size_t>(parent)].depth + 1;
        const int top = topTable < 0 ? index : topTable;
        const std::size_t firstParagraph = story_.paragraphs.size();

        std::vector<double> grid;
        if (auto g = ChildElement(tbl, "tblGrid"))
            for (auto col = g.first_child(); col; col = col.next_sibling())
                if (IsElement(col, "gridCol"))
                    grid.push_back(Attribute(col, "w").as_double(0) / 20.0);
        double tableWidth = 0;
        for (double w : grid)
            tableWidth += w;

        std::vector<StoryRow> rows;
        auto rowsOf = [&](auto& self, const pugi::xml_node& container) -> void {
            for (auto tr = container.first_child(); tr; tr = tr.next_sibling()) {
                if (IsElement(tr, "tr"))
                    rows.push_back(Row(tr, index, top, grid, tableWidth));
                else if (IsElement(tr, "sdt")) {
                    if (auto content = ChildElement(tr, "sdtContent"))
                        self(self, content);
                } else if (IsElement(tr, "customXml"))
                    self(self, tr);
            }
        };
        rowsOf(rowsOf, tbl);

        if (rows.empty()) {
            // A table without rows has no place in the story.
            story_.tables.erase(story_.tables.begin() + index, story_.tables.end());
            return;
        }
        auto& t = story_.tables[static_cast<std::size_t>(index)];
        t.gridPoints = std::move(grid);
        t.rows = std::move(rows);
        t.firstParagraph = static_cast<int>(firstParagraph);
        t.lastParagraph = static_cast<int>(story_.paragraphs.size()) - 1;
        if (parent < 0)
            story_.topTables.push_back(index);
    }

    StoryRow Row(const pugi::xml_node& tr, int table, int top, const std::vector<double>& grid, double tableWidth)
    {
        StoryRow row;
        int gridColumn = 0;
        if (auto trPr = ChildElement(tr, "trPr"))
            gridColumn = std::max(0, ChildIntVal(trPr, "gridBefore", 0));
        auto cellsOf = [&](auto& self, const pugi::xml_node& container) -> void {
            for (auto tc = container.first_child(); tc; tc = tc.next_sibling()) {
                if (IsElement(tc, "tc")) {
                    row.cells.push_back(Cell(tc, table, top, gridColumn, grid, tableWidth));
                    gridColumn += row.cells.back().gridSpan;
                } else if (IsElement(tc, "sdt")) {
                    if (auto content = ChildElement(tc, "sdtContent"))
                        self(self, content);
                } else if (IsElement(tc, "customXml")) {
                    self(self, tc);
                }
            }
        };
        cellsOf(cellsOf, tr);
        StoryParagraph mark;
        mark.text = "\r\a";
        mark.table = table;
        mark.topTable = top;
        mark.kind = StoryParagraph::Kind::RowEnd;
        row.rowEndParagraph = static_cast<int>(story_.paragraphs.size());
        Push(std::move(mark));
        return row;
    }

    StoryCell Cell(const pugi::xml_node& tc, int table, int top, int gridColumn, const std::vector<double>& grid,
                   double tableWidth)
    {
        StoryCell cell;
        cell.gridColumn = gridColumn;
        double preferred = -1;
        if (auto tcPr = ChildElement(tc, "tcPr")) {
            cell.gridSpan = std::max(1, ChildIntVal(tcPr, "gridSpan", 1));
            if (auto vm = ChildElement(tcPr, "vMerge"))
                cell.continued = std::string(Attribute(vm, "val").as_string("continue")) != "restart";
            if (auto w = ChildElement(tcPr, "tcW")) {
                const std::string type = Attribute(w, "type").as_string("dxa");
                const std::string value = Attribute(w, "w").as_string();
                if (type == "dxa" && !value.empty())
                    preferred = Attribute(w, "w").as_double(0) / 20.0;
                else if (type == "pct" && !value.empty()) {
                    // Fiftieths of a percent, or an explicit "50%".
                    const double pct = value.back() == '%' ? std::atof(value.c_str()) : std::atof(value.c_str()) / 50.0;
                    preferred = tableWidth * pct / 100.0;
                }
            }
        }
        if (preferred > 0) {
            cell.widthPoints = preferred;
        } else {
            for (int g = gridColumn; g < gridColumn + cell.gridSpan && g < static_cast<int>(grid.size()); ++g)
                cell.widthPoints += grid[static_cast<std::size_t>(g)];
        }
        cell.firstParagraph = static_cast<int>(story_.paragraphs.size());
        Blocks(tc, table, top);
        const bool endsWithOwnParagraph = static_cast<int>(story_.paragraphs.size()) > cell.firstParagraph &&
                                          story_.paragraphs.back().table == table &&
                                          story_.paragraphs.back().kind == StoryParagraph::Kind::Text;
        if (!endsWithOwnParagraph) {
            // The file lacks the paragraph that ends every cell: the cell still
            // ends with its mark.
            StoryParagraph p;
            p.text = "\r";
            p.table = table;
            p.topTable = top;
            p.style = styles_.DefaultParagraphStyle();
            Push(std::move(p));
        }
        auto& last = story_.paragraphs.back();
        last.text += '\a';
        last.length += 1;
        last.kind = StoryParagraph::Kind::CellEnd;
        pos_ += 1;
        cell.lastParagraph = static_cast<int>(story_.paragraphs.size()) - 1;
        return cell;
    }

    void Push(StoryParagraph&& p)
    {
        p.start = pos_;
        p.length = Utf16Length(p.text);
        pos_ += p.length;
        story_.paragraphs.push_back(std::move(p));
    }

    Story& story_;
    const StyleSheet& styles_;
    const Numbering& numbering_;
    std::int64_t pos_ = 0;
};

} // namespace

std::int64_t Story::TableStart(int t) const
{
    return paragraphs[static_cast<std::size_t>(tables[static_cast<std::size_t>(t)].firstParagraph)].start;
}

std::int64_t Story::TableEnd(int t) const
{
    return paragraphs[static_cast<std::size_t>(tables[static_cast<std::size_t>(t)].lastParagraph)].end();
}

Story BuildStory(const pugi::xml_node& body, const StyleSheet& styles, const Numbering& numbering)
{
    Story story;
    StoryBuilder builder(story, styles, numbering);
    builder.Blocks(body, -1, -1);
    return story;
}

std::vector<ParagraphSegment> ParagraphSegments(const pugi::xml_node& paragraph)
{
    std::vector<ParagraphSegment> out;
    std::int64_t offset = 0;
    for (auto child = paragraph.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // Each direct child is walked alone so every segment knows the child holding it.
        auto visit = [&](const pugi::xml_node& e, const pugi::xml_node& run, std::string_view text, bool isText) {
            ParagraphSegment s;
            s.element = e;
            s.run = run;
            s.topChild = child;
            s.offset = offset;
            s.length = Utf16Length(text);
            s.isText = isText;
            offset += s.length;
            out.push_back(s);
        };
        if (IsElement(child, "r")) {
            for (auto e = child.first_child(); e; e = e.next_sibling()) {
                if (e.type() != pugi::node_element)
                    continue;
                const char* en = LocalName(e.name());
                if (std::strcmp(en, "t") == 0)
                    visit(e, child, std::string_view(e.child_value()), true);
                else if (std::strcmp(en, "tab") == 0)
                    visit(e, child, "\t", false);
                else if (std::strcmp(en, "br") == 0 || std::strcmp(en, "cr") == 0 ||
                         std::strcmp(en, "noBreakHyphen") == 0 || std::strcmp(en, "softHyphen") == 0)
                    visit(e, child, "\v", false);
            }
        } else {
            auto wrapped = [&](const pugi::xml_node& e, const pugi::xml_node& run, std::string_view text, bool isText) {
                visit(e, run, text, isText);
            };
            // Walk the container's content the same way the story reads it.
            pugi::xml_node parentOfChild = child;
            if (IsElement(child, "sdt"))
                parentOfChild = ChildElement(child, "sdtContent");
            if (IsElement(child, "hyperlink") || IsElement(child, "ins") || IsElement(child, "smartTag") ||
                IsElement(child, "customXml") || IsElement(child, "fldSimple") || IsElement(child, "moveTo") ||
                IsElement(child, "dir") || IsElement(child, "bdo") || IsElement(child, "sdt"))
                if (parentOfChild)
                    WalkInline(parentOfChild, wrapped);
        }
    }
    return out;
}

} // namespace zantoro::wordproc
