/*
 * Builds .docx packages for tests from plain descriptions of paragraphs, tables, styles and
 * numbering. Paragraphs, tables and raw XML are rendered at once and appended to one body string,
 * so call order is document order; styles, numbering, relationships and content types are
 * collected and rendered by Save. Save assembles six standard parts, applies overrides, then
 * omissions, and hands the result to WriteZip. It leaves the builder unchanged, so more can be
 * added and saved again. Attribute values and paragraph text are escaped on the way, while raw
 * body XML, run properties and overridden parts go out as given.
 */
#include "support/support_DocxBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <zip.h>

namespace zantoro::test {

namespace {

// Bound to the prefix w in the document, styles and numbering parts. XML readers match elements by
// this URI and not by the prefix, so the three parts have to share it.
constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Deliberately without its closing tag: Save appends the entries from AddContentType and then
// closes the element.
constexpr const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)";

// Leads a reader from the package to the main document. The target has no leading slash and is
// resolved from the package root.
constexpr const char* kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Left open like kContentTypes, for Save to extend. The ids rId1 and rId2 are taken, so
// AddDocumentRelationship needs other ones; targets are relative to the word folder.
constexpr const char* kDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)";

// The result starts with a blank, so that several attributes can be chained directly after a tag
// name.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + DocxBuilder::EscapeXml(value) + "\"";
}

// The tag is passed without its prefix: "jc" becomes an empty w:jc element with a w:val attribute.
std::string ValElement(const std::string& tag, const std::string& value)
{
    return "<w:" + tag + Attr("w:val", value) + "/>";
}

} // namespace

// An empty text still gives the cell one paragraph, which AppendParagraph then writes without a
// run.
DocxCell DocxCell::Text(std::string text)
{
    DocxCell c;
    DocxParagraph p;
    p.text = std::move(text);
    c.paragraphs.push_back(std::move(p));
    return c;
}

// Row lengths are not compared with the grid: a row with fewer texts simply has fewer cells.
// Width, span and merge of the cells keep their defaults.
DocxTable DocxTable::Grid(std::vector<int> gridTwips, const std::vector<std::vector<std::string>>& texts)
{
    DocxTable t;
    t.gridTwips = std::move(gridTwips);
    for (const auto& rowTexts : texts) {
        DocxRow row;
        for (const auto& text : rowTexts)
            row.cells.push_back(DocxCell::Text(text));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Two styles are present from the start because other code names them by id: headings and custom
// styles are based on "Normal", and AppendTable refers to "TableGrid".
DocxBuilder::DocxBuilder()
{
    DocxStyle normal;
    normal.id = "Normal";
    normal.name = "Normal";
    normal.isDefault = true;
    styles_.push_back(normal);
    DocxStyle grid;
    grid.id = "TableGrid";
    grid.name = "Table Grid";
    grid.type = "table";
    styles_.push_back(grid);
}

DocxBuilder& DocxBuilder::AddStyle(const DocxStyle& style)
{
    styles_.push_back(style);
    return *this;
}

// Levels run from 1 to count, with ids such as "Heading1" and names such as "heading 1". Without
// writeOutlineLevel the level can be told only from id and name, which lets a test cover readers
// that depend on either.
DocxBuilder& DocxBuilder::AddHeadingStyles(int count, bool writeOutlineLevel)
{
    for (int level = 1; level <= count; ++level) {
        DocxStyle s;
        s.id = "Heading" + std::to_string(level);
        s.name = "heading " + std::to_string(level);
        s.basedOn = "Normal";
        if (writeOutlineLevel)
            s.outlineLevel = level;
        styles_.push_back(s);
    }
    return *this;
}

// A second call with the same id replaces the earlier levels.
DocxBuilder& DocxBuilder::AddAbstractNum(int abstractNumId, std::vector<DocxLevel> levels)
{
    abstractNums_[abstractNumId] = std::move(levels);
    return *this;
}

DocxBuilder& DocxBuilder::AddNum(const DocxNum& num)
{
    nums_.push_back(num);
    return *this;
}

DocxBuilder& DocxBuilder::AddParagraph(const DocxParagraph& p)
{
    AppendParagraph(body_, p);
    return *this;
}

DocxBuilder& DocxBuilder::AddParagraph(std::string text, std::string style)
{
    DocxParagraph p;
    p.text = std::move(text);
    p.style = std::move(style);
    return AddParagraph(p);
}

DocxBuilder& DocxBuilder::AddTable(const DocxTable& table)
{
    AppendTable(body_, table);
    return *this;
}

// The text must be well-formed at body level, and each prefix in it must be w or one declared
// through AddNamespace.
DocxBuilder& DocxBuilder::AddRawBodyXml(std::string xml)
{
    body_ += xml;
    return *this;
}

// The name is the zip entry name without a leading slash, such as "word/styles.xml". A name
// outside the standard parts adds a new entry, but its content type and relationship have to be
// registered separately.
DocxBuilder& DocxBuilder::OverridePart(const std::string& name, std::string content)
{
    overrides_[name] = std::move(content);
    return *this;
}

// Omission is applied last and so wins over an override of the same name. Only the entry goes
// away: without "word/numbering.xml" the relationship rId2 still points to it.
DocxBuilder& DocxBuilder::OmitPart(const std::string& name)
{
    omitted_.push_back(name);
    return *this;
}

// Each byte is looked at once, so the ampersands of inserted entities are not escaped again. Bytes
// of multi-byte UTF-8 characters never equal these four and pass unchanged. The apostrophe can
// stay, as attributes are written in double quotes.
std::string DocxBuilder::EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void DocxBuilder::AppendParagraph(std::string& out, const DocxParagraph& p) const
{
    out += "<w:p>";
    // The optional fields are tested for presence, not value, so a numId of 0, which in
    // WordprocessingML switches numbering off, is still written.
    const bool hasPPr = !p.style.empty() || p.outlineLevel || p.numId || !p.align.empty();
    if (hasPPr) {
        // The children follow the order the schema prescribes: style, numbering, alignment,
        // outline level.
        out += "<w:pPr>";
        if (!p.style.empty())
            out += ValElement("pStyle", p.style);
        if (p.numId) {
            out += "<w:numPr>";
            // A numbered paragraph without a level of its own gets level 0. A level without a
            // numId is not written at all.
            out += ValElement("ilvl", std::to_string(p.ilvl.value_or(0)));
            out += ValElement("numId", std::to_string(*p.numId));
            out += "</w:numPr>";
        }
        if (!p.align.empty())
            out += ValElement("jc", p.align);
        // Levels count from 1 in the builder and from 0 in the file, so level 1 is written as 0.
        if (p.outlineLevel)
            out += ValElement("outlineLvl", std::to_string(*p.outlineLevel - 1));
        out += "</w:pPr>";
    }
    if (!p.text.empty()) {
        // Tabs become w:tab so that the text reads back as written.
        out += "<w:r>";
        std::string run;
        // Ends the current stretch of text. For "a", tab, "b" the run holds text, tab, text; a
        // leading or doubled tab leaves no empty text element. The preserve attribute keeps blanks
        // at the edges of a stretch.
        auto flush = [&] {
            if (!run.empty())
                out += "<w:t xml:space=\"preserve\">" + EscapeXml(run) + "</w:t>";
            run.clear();
        };
        for (char c : p.text) {
            if (c == '\t') {
                flush();
                out += "<w:tab/>";
            } else {
                run += c;
            }
        }
        flush();
        out += "</w:r>";
    }
    out += "</w:p>";
}

// Calls itself for tables inside cells, so nesting may go to any depth the description has.
void DocxBuilder::AppendTable(std::string& out, const DocxTable& t) const
{
    out += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
           "<w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    for (int w : t.gridTwips)
        out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    out += "</w:tblGrid>";
    for (const auto& row : t.rows) {
        out += "<w:tr>";
        // Counts of grid columns skipped before the first and after the last cell. The row
        // properties have to precede the cells and are left out when both are zero.
        if (row.gridBefore > 0 || row.gridAfter > 0) {
            out += "<w:trPr>";
            if (row.gridBefore > 0)
                out += ValElement("gridBefore", std::to_string(row.gridBefore));
            if (row.gridAfter > 0)
                out += ValElement("gridAfter", std::to_string(row.gridAfter));
            out += "</w:trPr>";
        }
        for (const auto& cell : row.cells) {
            out += "<w:tc><w:tcPr>";
            if (cell.widthTwips)
                out += "<w:tcW w:w=\"" + std::to_string(*cell.widthTwips) + "\" w:type=\"dxa\"/>";
            if (cell.gridSpan > 1)
                out += ValElement("gridSpan", std::to_string(cell.gridSpan));
            // Restart opens a vertical merge. Continue is written without a value, which the
            // format reads as "continue"; otherwise the cell gets no merge element.
            if (cell.vMerge == DocxVMerge::Restart)
                out += ValElement("vMerge", "restart");
            else if (cell.vMerge == DocxVMerge::Continue)
                out += "<w:vMerge/>";
            out += "</w:tcPr>";
            // Nested tables come before the paragraphs because a cell has to end with a paragraph.
            // For the same reason a cell without any gets an empty one below.
            for (const auto& nested : cell.tables)
                AppendTable(out, nested);
            if (cell.paragraphs.empty())
                out += "<w:p/>";
            for (const auto& p : cell.paragraphs)
                AppendParagraph(out, p);
            out += "</w:tc>";
        }
        out += "</w:tr>";
    }
    out += "</w:tbl>";
}

std::string DocxBuilder::DocumentXml() const
{
    std::string out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n";
    out += "<w:document xmlns:w=\"";
    out += kWordNs;
    out += "\"";
    // Declared on the root element, so that raw XML anywhere in the body can use these prefixes.
    for (const auto& [prefix, uri] : namespaces_)
        out += Attr("xmlns:" + prefix, uri);
    out += "><w:body>";
    out += body_;
    // The section properties have to be the last child of the body, which is why they are added
    // here and not in the constructor.
    out += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
           "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
           "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return out;
}

std::string DocxBuilder::StylesXml() const
{
    std::string out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n";
    out += "<w:styles xmlns:w=\"";
    out += kWordNs;
    out += "\">";
    for (const auto& s : styles_) {
        out += "<w:style" + Attr("w:type", s.type);
        if (s.isDefault)
            out += Attr("w:default", "1");
        out += Attr("w:styleId", s.id) + ">";
        out += ValElement("name", s.name);
        if (!s.aliases.empty())
            out += ValElement("aliases", s.aliases);
        if (!s.basedOn.empty())
            out += ValElement("basedOn", s.basedOn);
        if (s.outlineLevel || s.numId) {
            out += "<w:pPr>";
            if (s.numId) {
                out += "<w:numPr>";
                // Unlike in a paragraph, a missing level is left out here instead of being written
                // as 0, so a test can have a style that names only its numbering.
                if (s.ilvl)
                    out += ValElement("ilvl", std::to_string(*s.ilvl));
                out += ValElement("numId", std::to_string(*s.numId));
                out += "</w:numPr>";
            }
            if (s.outlineLevel)
                out += ValElement("outlineLvl", std::to_string(*s.outlineLevel - 1));
            out += "</w:pPr>";
        }
        // Inserted as raw XML; the caller supplies valid run property elements.
        if (!s.runProperties.empty())
            out += "<w:rPr>" + s.runProperties + "</w:rPr>";
        out += "</w:style>";
    }
    out += "</w:styles>";
    return out;
}

std::string DocxBuilder::NumberingXml() const
{
    std::string out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n";
    out += "<w:numbering xmlns:w=\"";
    out += kWordNs;
    out += "\">";
    for (const auto& [id, levels] : abstractNums_) {
        out += "<w:abstractNum" + Attr("w:abstractNumId", std::to_string(id)) + ">";
        out += ValElement("multiLevelType", "multilevel");
        // As with paragraph properties, the order of the elements within a level is fixed by the
        // schema.
        for (const auto& l : levels) {
            out += "<w:lvl" + Attr("w:ilvl", std::to_string(l.ilvl)) + ">";
            out += ValElement("start", std::to_string(l.start));
            out += ValElement("numFmt", l.numFmt);
            // Tested for presence because 0 is meaningful: it tells the reader never to restart
            // this level.
            if (l.restart)
                out += ValElement("lvlRestart", std::to_string(*l.restart));
            if (!l.pStyle.empty())
                out += ValElement("pStyle", l.pStyle);
            if (l.isLgl)
                out += "<w:isLgl/>";
            out += ValElement("suff", "space");
            out += ValElement("lvlText", l.lvlText);
            out += ValElement("lvlJc", "left");
            out += "</w:lvl>";
        }
        out += "</w:abstractNum>";
    }
    // A second loop, since the schema wants all abstract definitions ahead of the instances that
    // refer to them.
    for (const auto& n : nums_) {
        out += "<w:num" + Attr("w:numId", std::to_string(n.numId)) + ">";
        out += ValElement("abstractNumId", std::to_string(n.abstractNumId));
        // Gives this instance its own start number for a level, even when it shares the abstract
        // definition with others.
        for (const auto& [ilvl, start] : n.startOverrides)
            out += "<w:lvlOverride" + Attr("w:ilvl", std::to_string(ilvl)) + ">" +
                   ValElement("startOverride", std::to_string(start)) + "</w:lvlOverride>";
        out += "</w:num>";
    }
    out += "</w:numbering>";
    return out;
}

void DocxBuilder::Save(const std::filesystem::path& path) const
{
    std::string types = kContentTypes;
    for (const auto& [part, type] : contentTypes_) {
        // A starts-with test: "/word/header1.xml" registers one part, while "png" registers a file
        // extension.
        if (part.rfind('/', 0) == 0)
            types += "<Override" + Attr("PartName", part) + Attr("ContentType", type) + "/>";
        else
            types += "<Default" + Attr("Extension", part) + Attr("ContentType", type) + "/>";
    }
    types += "</Types>";
    std::string rels = kDocumentRels;
    for (const auto& [id, typeAndTarget] : relationships_)
        rels += "<Relationship" + Attr("Id", id) + Attr("Type", typeAndTarget.first) +
                Attr("Target", typeAndTarget.second) + "/>";
    rels += "</Relationships>";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", types},       {"_rels/.rels", kRootRels},       {"word/_rels/document.xml.rels", rels},
        {"word/document.xml", DocumentXml()}, {"word/styles.xml", StylesXml()}, {"word/numbering.xml", NumberingXml()},
    };
    // Replaces the content in place, so an overridden part keeps its position in the archive.
    for (auto& [name, content] : parts) {
        auto it = overrides_.find(name);
        if (it != overrides_.end())
            content = it->second;
    }
    // What is left are overrides for names not in the list; they follow the standard parts.
    for (const auto& [name, content] : overrides_) {
        if (std::none_of(parts.begin(), parts.end(), [&](const auto& p) { return p.first == name; }))
            parts.emplace_back(name, content);
    }
    std::erase_if(
        parts, [&](const auto& p) { return std::find(omitted_.begin(), omitted_.end(), p.first) != omitted_.end(); });
    WriteZip(path, parts);
}

DocxBuilder& DocxBuilder::AddNamespace(const std::string& prefix, const std::string& uri)
{
    namespaces_.emplace_back(prefix, uri);
    return *this;
}

// No target mode is written, so the target is taken as a part inside the package.
DocxBuilder& DocxBuilder::AddDocumentRelationship(const std::string& id, const std::string& type,
                                                  const std::string& target)
{
    relationships_.emplace_back(id, std::pair{type, target});
    return *this;
}

DocxBuilder& DocxBuilder::AddContentType(const std::string& partOrExtension, const std::string& contentType)
{
    contentTypes_.emplace_back(partOrExtension, contentType);
    return *this;
}

// The outline level counts from 1 as in headings; without a value the style has none.
DocxStyle DocxStyle::Custom(std::string id, std::string name, std::optional<int> outlineLevel)
{
    DocxStyle s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.basedOn = "Normal";
    s.outlineLevel = outlineLevel;
    return s;
}

// The text is inserted unescaped, so it must be valid XML content already; EscapeXml prepares
// plain text. Made to be nested in ParagraphXml.
std::string RunXml(const std::string& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string ParagraphXml(const std::string& inner)
{
    return "<w:p>" + inner + "</w:p>";
}

// Replaces an existing file. Each failure throws std::runtime_error after the archive handle has
// been released.
void WriteZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("WriteZip: cannot create " + path.string());
    for (const auto& [name, content] : entries) {
        // libzip reads the buffer at close time; the entries outlive the archive handle.
        zip_source_t* src = zip_source_buffer(archive, content.data(), content.size(), 0);
        // libzip takes over the source only when the add succeeds, so on failure it is freed here
        // before the archive is discarded. With the overwrite flag a repeated name replaces the
        // earlier entry.
        if (!src || zip_file_add(archive, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(archive);
            throw std::runtime_error("WriteZip: cannot add " + name);
        }
    }
    // The file is written only now. A failed close leaves the handle open, so it still has to be
    // discarded.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        throw std::runtime_error("WriteZip: cannot write " + path.string());
    }
}

} // namespace zantoro::test
