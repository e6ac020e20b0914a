/*
 * Reads an .xlsx file into plain structures that tests can compare. The constructor does all the
 * work: it opens the zip archive, loads shared strings and styles, then follows the workbook's
 * relationships to each sheet and collects columns, pane, filter and cells. The other methods only
 * look things up in that data. Cells refer to strings and styles by position, so both lists keep
 * the file's order. Missing required entries and bad XML throw.
 */
#include "platform/spreadsheet/reader/XlsxReader.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace zantoro::test {

namespace {

// Closes the archive without writing anything back. unique_ptr does not call it for a null handle,
// so a failed open is fine.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string ReadEntry(zip_t* zip, const std::string& name)
{
    zip_stat_t st;
    if (zip_stat(zip, name.c_str(), 0, &st) != 0)
        throw std::runtime_error("missing entry " + name);
    // Closes the entry on every way out, including the throws below.
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen(zip, name.c_str(), 0), &zip_fclose);
    if (!f)
        throw std::runtime_error("cannot open entry " + name);
    std::string data(st.size, '\0');
    // The size from zip_stat is the uncompressed one. An error returns -1 and a cut-off entry
    // fewer bytes, so one comparison catches both.
    if (zip_fread(f.get(), data.data(), st.size) != static_cast<zip_int64_t>(st.size))
        throw std::runtime_error("cannot read entry " + name);
    return data;
}

pugi::xml_document Parse(zip_t* zip, const std::string& name)
{
    const std::string data = ReadEntry(zip, name);
    pugi::xml_document doc;
    // load_buffer makes its own copy of the bytes, so the document stays valid after the local
    // string is gone.
    if (!doc.load_buffer(data.data(), data.size()))
        throw std::runtime_error("bad XML in " + name);
    return doc;
}

// Rich text is split into runs, each with its own t element. They are joined: runs "ab" and "c"
// give "abc". Matching by local name ignores namespace prefixes.
std::string AllText(const pugi::xml_node& node)
{
    std::string out;
    for (const pugi::xpath_node& t : node.select_nodes(".//*[local-name()='t']"))
        out += t.node().text().get();
    return out;
}

} // namespace

// Gives the width as stored in the file, rounded down to 1/256. For 10 characters: 75 / 7 * 256 is
// 2742.86, cut to 2742, and 2742 / 256 is 10.7109375.
double StoredColumnWidth(double characters)
{
    return std::floor((characters * 7 + 5) / 7 * 256) / 256;
}

// Column letters have no zero digit, hence the minus 1 in both steps. Column 28: 27 % 26 is 1, so
// 'B', then 27 / 26 is 1, so 'A' goes in front: "AB". Column 26 gives "Z" and stops.
std::string CellRef(int row, int column)
{
    std::string letters;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return letters + std::to_string(row);
}

// Returns null for a cell that the file does not store. The pointer refers into this sheet and
// must not outlive it.
const XlsxCell* XlsxSheet::Cell(const std::string& ref) const
{
    auto it = cells.find(ref);
    return it == cells.end() ? nullptr : &it->second;
}

// One entry covers min to max, both included, and the first match wins. An empty result means that
// no entry covers the column.
std::optional<double> XlsxSheet::ColumnWidth(int column) const
{
    for (const auto& c : columns)
        if (column >= c.min && column <= c.max)
            return c.width;
    return std::nullopt;
}

// Searches like ColumnWidth. Style 0 means an entry without a style, which differs from no entry
// at all.
std::optional<int> XlsxSheet::ColumnStyle(int column) const
{
    for (const auto& c : columns)
        if (column >= c.min && column <= c.max)
            return c.style;
    return std::nullopt;
}

// Copies all it needs, so the archive is closed again when the constructor ends.
XlsxFile::XlsxFile(const std::string& path)
{
    int error = 0;
    ZipPtr zip(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!zip)
        throw std::runtime_error("not a zip file: " + path);
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i)
        entries_.emplace_back(zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0));

    std::vector<std::string> shared;
    {
        zip_stat_t st;
        // This entry is optional, as a workbook may have no shared text. The styles below are
        // required, and Parse throws without them.
        if (zip_stat(zip.get(), "xl/sharedStrings.xml", 0, &st) == 0) {
            auto doc = Parse(zip.get(), "xl/sharedStrings.xml");
            for (pugi::xml_node si : doc.child("sst").children("si"))
                shared.push_back(AllText(si));
        }
    }

    {
        auto styles = Parse(zip.get(), "xl/styles.xml");
        pugi::xml_node root = styles.child("styleSheet");
        // Holds only the codes defined in the file. Built-in numbers such as 49 have none, so
        // formatCode keeps its default for them.
        std::map<int, std::string> codes;
        for (pugi::xml_node f : root.child("numFmts").children("numFmt"))
            codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
        std::vector<bool> boldFonts;
        for (pugi::xml_node font : root.child("fonts").children("font"))
            boldFonts.push_back(static_cast<bool>(font.child("b")));
        for (pugi::xml_node xf : root.child("cellXfs").children("xf")) {
            XlsxCellFormat f;
            const auto fontId = static_cast<std::size_t>(xf.attribute("fontId").as_int());
            // A font number out of range counts as not bold; a negative one becomes huge through
            // the cast and fails the same check.
            f.bold = fontId < boldFonts.size() && boldFonts[fontId];
            // Without an alignment element pugixml yields an empty node, which reads as false.
            f.wrap = xf.child("alignment").attribute("wrapText").as_bool();
            f.numFmtId = xf.attribute("numFmtId").as_int();
            if (auto it = codes.find(f.numFmtId); it != codes.end())
                f.formatCode = it->second;
            formats_.push_back(f);
        }
    }

    auto workbook = Parse(zip.get(), "xl/workbook.xml");
    auto rels = Parse(zip.get(), "xl/_rels/workbook.xml.rels");
    std::map<std::string, std::string> targets;
    // The workbook names its sheets only by relationship id; this map leads from the id to the
    // sheet's path.
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship"))
        targets[r.attribute("Id").value()] = r.attribute("Target").value();

    for (pugi::xml_node s : workbook.child("workbook").child("sheets").children("sheet")) {
        XlsxSheet sheet;
        sheet.name = s.attribute("name").value();
        // Throws when the id has no relationship.
        std::string target = targets.at(s.attribute("r:id").value());
        // A leading slash means a path from the package root; others are relative to xl/.
        // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "/xl/a.xml" becomes
        // "xl/a.xml".
        if (!target.empty() && target.front() == '/')
            target.erase(0, 1);
        else
            target = "xl/" + target;
        auto doc = Parse(zip.get(), target);
        pugi::xml_node ws = doc.child("worksheet");
        sheet.dimension = ws.child("dimension").attribute("ref").value();
        for (pugi::xml_node col : ws.child("cols").children("col"))
            sheet.columns.push_back(XlsxColumn{col.attribute("min").as_int(), col.attribute("max").as_int(),
                                               col.attribute("width").as_double(), col.attribute("style").as_int()});
        // Stays unset for a sheet without panes.
        if (pugi::xml_node pane = ws.child("sheetViews").child("sheetView").child("pane"))
            sheet.pane = XlsxPane{pane.attribute("xSplit").as_double(), pane.attribute("ySplit").as_double(),
                                  pane.attribute("topLeftCell").value(), pane.attribute("state").value()};
        sheet.autoFilterRef = ws.child("autoFilter").attribute("ref").value();
        for (pugi::xml_node row : ws.child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                XlsxCell cell;
                cell.type = c.attribute("t").value();
                cell.style = c.attribute("s").as_int();
                // For type "s" the value is an index into the shared strings; one out of range
                // throws. Inline text sits in the cell itself, and other kinds keep their raw
                // value.
                if (cell.type == "s")
                    cell.text = shared.at(static_cast<std::size_t>(c.child("v").text().as_int()));
                else if (cell.type == "inlineStr")
                    cell.text = AllText(c.child("is"));
                else
                    cell.text = c.child("v").text().get();
                // Cells without a value are kept too, with empty text, so that their style can be
                // checked.
                sheet.cells[c.attribute("r").value()] = cell;
            }
        sheets_.push_back(std::move(sheet));
    }
}

// Takes the style number of a cell or column and throws when the file has no such style.
XlsxCellFormat XlsxFile::Format(int style) const
{
    return formats_.at(static_cast<std::size_t>(style));
}

} // namespace zantoro::test
