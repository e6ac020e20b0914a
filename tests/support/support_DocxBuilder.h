#pragma once

// A writer of small .docx files for tests: styles, numbering definitions,
// paragraphs and tables, zipped into a package that Word, LibreOffice and our
// own word processor open.
//
// Typical use:
//     DocxBuilder b;
//     b.AddHeadingStyles(3);                       // heading 1..3 ("标题 1".. in Word's Chinese UI)
//     b.AddAbstractNum(1, {{0, "decimal", "%1."}, {1, "decimal", "%1.%2"}});
//     b.AddNum(1, 1);
//     b.AddParagraph({.text = "总则", .style = "Heading1", .numId = 1, .ilvl = 0});
//     b.AddTable(DocxTable::Grid({2000, 2000}, {{"a", "b"}, {"c", "d"}}));
//     b.Save(path);

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zantoro::test {

// One style of styles.xml. outlineLevel is 1..9 for a heading level, 10 for
// body text, unset to leave w:outlineLvl out (inherited from basedOn).
struct DocxStyle {
    std::string id;
    std::string name;
    std::string type = "paragraph"; // paragraph, character, table, numbering
    std::string basedOn;
    std::optional<int> outlineLevel;
    std::optional<int> numId; // w:numPr inside the style's w:pPr
    std::optional<int> ilvl;
    std::string aliases; // w:aliases, e.g. "H1"
    bool isDefault = false;
    std::string runProperties; // the content of the style's w:rPr, written as given (e.g. "<w:vanish/>")

    // A paragraph style of the document's own, based on Normal.
    static DocxStyle Custom(std::string id, std::string name, std::optional<int> outlineLevel = {});
};

// One level of an abstract numbering definition.
struct DocxLevel {
    DocxLevel() = default;
    DocxLevel(int ilvl_, std::string numFmt_, std::string lvlText_, int start_ = 1, bool isLgl_ = false)
        : ilvl(ilvl_), numFmt(std::move(numFmt_)), lvlText(std::move(lvlText_)), start(start_), isLgl(isLgl_)
    {
    }

    int ilvl = 0;
    std::string numFmt = "decimal"; // decimal, chineseCounting, upperLetter, lowerRoman, decimalZero, ...
    std::string lvlText = "%1.";
    int start = 1;
    bool isLgl = false;
    std::optional<int> restart; // w:lvlRestart
    std::string pStyle;         // w:pStyle linking the level to a paragraph style
};

// A w:num instance: its abstract definition and start overrides per level.
struct DocxNum {
    int numId = 1;
    int abstractNumId = 1;
    std::map<int, int> startOverrides; // ilvl -> w:startOverride
};

struct DocxParagraph {
    // A paragraph of `style` numbered through its own w:numPr.
    static DocxParagraph Numbered(std::string text, std::string style, int numId, int ilvl)
    {
        DocxParagraph p;
        p.text = std::move(text);
        p.style = std::move(style);
        p.numId = numId;
        p.ilvl = ilvl;
        return p;
    }

    std::string text;
    std::string style;               // style id; empty for the default paragraph style
    std::optional<int> outlineLevel; // own w:outlineLvl, 1..9 or 10
    std::optional<int> numId;        // own w:numPr
    std::optional<int> ilvl;
    std::string align; // w:jc value, e.g. "center"
};

enum class DocxVMerge { None, Restart, Continue };

struct DocxTable;

struct DocxCell {
    std::vector<DocxParagraph> paragraphs; // at least one is written
    int gridSpan = 1;
    DocxVMerge vMerge = DocxVMerge::None;
    std::optional<int> widthTwips; // w:tcW type dxa
    std::vector<DocxTable> tables; // nested tables, written before the paragraphs

    static DocxCell Text(std::string text);
};

struct DocxRow {
    std::vector<DocxCell> cells;
    int gridBefore = 0;
    int gridAfter = 0;
};

struct DocxTable {
    std::vector<int> gridTwips; // w:gridCol widths
    std::vector<DocxRow> rows;

    // A plain table: one cell per grid column, each with one paragraph.
    static DocxTable Grid(std::vector<int> gridTwips, const std::vector<std::vector<std::string>>& texts);
};

class DocxBuilder {
public:
    DocxBuilder();

    DocxBuilder& AddStyle(const DocxStyle& style);
    // The default paragraph style "Normal" is always written first. This adds
    // "heading 1".."heading N" with ids Heading1..HeadingN, based on Normal,
    // with their outline levels written out.
    DocxBuilder& AddHeadingStyles(int count, bool writeOutlineLevel = true);
    DocxBuilder& AddAbstractNum(int abstractNumId, std::vector<DocxLevel> levels);
    DocxBuilder& AddNum(const DocxNum& num);
    DocxBuilder& AddNum(int numId, int abstractNumId) { return AddNum(DocxNum{numId, abstractNumId, {}}); }

    DocxBuilder& AddParagraph(const DocxParagraph& p);
    DocxBuilder& AddParagraph(std::string text, std::string style = {});
    DocxBuilder& AddTable(const DocxTable& table);
    // Body XML inserted verbatim at this point (for shapes the API lacks).
    DocxBuilder& AddRawBodyXml(std::string xml);

    // Replaces a whole package part (e.g. "word/document.xml" with broken XML);
    // an empty content with omit = true leaves the part out of the package.
    DocxBuilder& OverridePart(const std::string& name, std::string content);
    DocxBuilder& OmitPart(const std::string& name);
    // A namespace declared on the document element (for raw body XML).
    DocxBuilder& AddNamespace(const std::string& prefix, const std::string& uri);
    // A relationship of word/document.xml beside the style and numbering ones
    // (target relative to word/), and a content type for a part ("/word/x.htm")
    // or an extension ("htm").
    DocxBuilder& AddDocumentRelationship(const std::string& id, const std::string& type, const std::string& target);
    DocxBuilder& AddContentType(const std::string& partOrExtension, const std::string& contentType);

    std::string DocumentXml() const;
    std::string StylesXml() const;
    std::string NumberingXml() const;

    // Writes the package; throws std::runtime_error on failure.
    void Save(const std::filesystem::path& path) const;

    static std::string EscapeXml(const std::string& text);

private:
    void AppendParagraph(std::string& out, const DocxParagraph& p) const;
    void AppendTable(std::string& out, const DocxTable& t) const;

    std::vector<DocxStyle> styles_;
    std::map<int, std::vector<DocxLevel>> abstractNums_;
    std::vector<DocxNum> nums_;
    std::string body_;
    std::map<std::string, std::string> overrides_;
    std::vector<std::string> omitted_;
    std::vector<std::pair<std::string, std::string>> namespaces_;
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> relationships_;
    std::vector<std::pair<std::string, std::string>> contentTypes_;
};

// Namespaces and a relationship type that raw body XML in tests uses.
inline constexpr const char* kMarkupCompatibilityNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* kWord2010Ns = "http://schemas.microsoft.com/office/word/2010/wordml";
inline constexpr const char* kWordShapeNs = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
inline constexpr const char* kRelationshipsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kAltChunkRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/aFChunk";

// Raw body XML: a run holding text (kept as written), a paragraph around
// inner XML.
std::string RunXml(const std::string& text);
std::string ParagraphXml(const std::string& inner);

// Writes files into a zip archive as they are given (for bad-input tests:
// packages without document.xml, oversized entries, ...).
void WriteZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace zantoro::test
