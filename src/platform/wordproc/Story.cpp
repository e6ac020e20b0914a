#include "platform/wordproc/Story.h"

#include "platform/wordproc/Numbering.h"
#include "platform/wordproc/StyleSheet.h"
#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/XmlUtil.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace zantoro::wordproc {

namespace {

bool Named(const char* local, const char* wanted)
{
    return std::strcmp(local, wanted) == 0;
}

// Namespaces whose markup the engine reads: the main WordprocessingML
// namespace and those of Word's later extensions that carry only properties
// and attributes, which the engine can pass over without losing text. Any
// other namespace (drawings and shapes, which hold text boxes outside the
// main story; w16se, whose w16se:symEx is an emoji or symbol the engine
// does not read; whatever later versions add) is not understood, so the
// alternative that older readers get, usually plain w:t, is read instead.
bool UnderstoodNamespace(std::string_view uri)
{
    static constexpr std::string_view understood[] = {
        "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
        "http://schemas.openxmlformats.org/markup-compatibility/2006",
        "http://schemas.microsoft.com/office/word/2010/wordml",
        "http://schemas.microsoft.com/office/word/2012/wordml",
        "http://schemas.microsoft.com/office/word/2016/wordml/cid",
        "http://schemas.microsoft.com/office/word/2018/wordml",
        "http://schemas.microsoft.com/office/word/2018/wordml/cex",
        "http://schemas.microsoft.com/office/word/2020/wordml/sdtdatahash",
        "http://schemas.microsoft.com/office/word/2023/wordml/word16du",
    };
    return std::find(std::begin(understood), std::end(understood), uri) != std::end(understood);
}

// The namespace bound to prefix where node stands: looked up on the
// ancestors (a bounded number of them, then the document element, where
// producers declare everything).
std::string NamespaceOf(const pugi::xml_node& node, const std::string& prefix)
{
    const std::string attribute = "xmlns:" + prefix;
    int steps = 0;
    // The nearest declaration wins, as XML scoping requires. The cap bounds the cost for a deeply
    // nested node; past it only the document element is asked, so a declaration between the two is
    // not seen.
    for (auto n = node; n && steps < 64; n = n.parent(), ++steps)
        if (auto a = n.attribute(attribute.c_str()))
            return a.value();
    for (auto root = node.root().first_child(); root; root = root.next_sibling())
        if (root.type() == pugi::node_element)
            return root.attribute(attribute.c_str()).value();
    return {};
}

// Requires is a space-separated list of prefixes, and one that is unknown or undeclared rejects
// the whole Choice. An undeclared prefix resolves to an empty string, which is no understood
// namespace.
bool ChoiceUnderstood(const pugi::xml_node& choice)
{
    std::istringstream prefixes(Attribute(choice, "Requires").as_string());
    std::string prefix;
    bool any = false;
    while (prefixes >> prefix) {
        any = true;
        if (!UnderstoodNamespace(NamespaceOf(choice, prefix)))
            return false;
    }
    // A Choice with a missing or blank Requires is not taken, because nothing in it was shown to
    // be understood.
    return any;
}

// Expects a code point up to 0x10FFFF that is no surrogate; SymbolText filters out the others
// first. For example 0x2022 takes the three-byte branch and gives E2 80 A2.
void AppendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The character of a w:sym (w:char is its code in hexadecimal); a code
// that is no character gives nothing.
std::string SymbolText(const pugi::xml_node& sym)
{
    const char* hex = Attribute(sym, "char").as_string();
    char* end = nullptr;
    const unsigned long cp = std::strtoul(hex, &end, 16);
    std::string out;
    // The whole attribute must be hexadecimal: an empty value leaves end at hex, and trailing
    // characters leave *end non-zero. Codes below 0x20 are refused because the story uses such
    // characters for marks, tabs and breaks. "F0B7" passes and becomes the private-use character
    // U+F0B7.
    if (end == hex || *end != '\0' || cp < 0x20 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return out;
    AppendUtf8(out, cp);
    return out;
}

// The text a run's child element stands for in the story; false when the
// element holds none of its own. A symbol's character is put in scratch.
bool RunChildText(const pugi::xml_node& e, const char* name, std::string& scratch, std::string_view& text, bool& isText)
{
    // Only w:t sets this to true. The other elements stand for a character that is not stored as
    // editable text in the XML.
    isText = false;
    if (Named(name, "t")) {
        text = e.child_value();
        isText = true;
    } else if (Named(name, "tab") || Named(name, "ptab")) {
        text = "\t";
    } else if (Named(name, "br")) {
        const std::string_view type = Attribute(e, "type").as_string();
        text = type == "page" ? "\f" : (type == "column" ? "\x0e" : "\v");
    } else if (Named(name, "cr")) {
        text = "\v";
    } else if (Named(name, "noBreakHyphen")) {
        text = "\x1e";
    } else if (Named(name, "softHyphen")) {
        text = "\x1f";
    } else if (Named(name, "sym")) {
        // text views scratch here, so it holds only until the next symbol is read. Callbacks must
        // use or copy the text before they return. A rejected code still returns true with empty
        // text, giving a segment of length 0.
        scratch = SymbolText(e);
        text = scratch;
    } else {
        return false;
    }
    return true;
}

// Inline containers whose content reads as the paragraph's own.
bool TransparentInline(const char* name)
{
    static constexpr const char* names[] = {"hyperlink", "ins", "smartTag", "customXml", "moveTo", "dir", "bdo"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return Named(name, n); });
}

bool OnOffValue(const pugi::xml_node& property)
{
    const std::string_view v = Attribute(property, "val").as_string("1");
    return !(v == "0" || v == "false" || v == "off");
}

bool StyleHides(const StyleSheet* styles, const char* styleId)
{
    if (!styles)
        return false;
    const int index = styleId && *styleId ? styles->FindById(styleId) : -1;
    return index >= 0 && styles->At(index).hidden;
}

// What run properties say of hiding: 1 hidden, 0 shown, -1 nothing (the
// text inherits). w:vanish or w:specVanish written directly decide, else a
// character style that hides its text. Most runs have properties, so they
// are looked up by their qualified names (they carry w:rPr's prefix), which
// keeps the search over the properties inside the XML library.
int HiddenBy(const pugi::xml_node& rPr, const StyleSheet* styles)
{
    const char* qualified = rPr.name();
    const char* colon = std::strchr(qualified, ':');
    const std::size_t prefix = colon ? static_cast<std::size_t>(colon - qualified) + 1 : 0;
    std::array<char, 64> name{};
    auto child = [&](std::string_view local) {
        if (prefix + local.size() >= name.size())
            return pugi::xml_node();
        std::memcpy(name.data(), qualified, prefix);
        std::memcpy(name.data() + prefix, local.data(), local.size());
        name[prefix + local.size()] = '\0';
        return rPr.child(name.data());
    };
    const pugi::xml_node vanish = child("vanish");
    const pugi::xml_node specVanish = child("specVanish");
    if ((vanish && OnOffValue(vanish)) || (specVanish && OnOffValue(specVanish)))
        return 1;
    if (vanish || specVanish)
        return 0;
    if (!styles)
        return -1;
    const pugi::xml_node characterStyle = child("rStyle");
    return characterStyle && StyleHides(styles, Attribute(characterStyle, "val").value()) ? 1 : -1;
}

// Whether a paragraph's style hides its text (its runs inherit it).
bool ParagraphStyleHides(const pugi::xml_node& paragraph, const StyleSheet* styles)
{
    if (!styles)
        return false;
    const std::string id = ChildVal(ChildElement(paragraph, "pPr"), "pStyle");
    const int index = id.empty() ? -1 : styles->FindById(id);
    const int style = index >= 0 ? index : styles->DefaultParagraphStyle();
    return style >= 0 && styles->At(style).hidden;
}

// The sheet to resolve hidden text through: none when no style hides text,
// so that the usual document costs no style lookups.
const StyleSheet* HidingStyles(const StyleSheet* styles)
{
    return styles && styles->AnyHidden() ? styles : nullptr;
}

// The nesting of fields where the walk stands. A complex field's code lies
// between its w:fldChar begin and separate, its result between separate and
// end; a simple field is all result. Text shows only where no open field is
// in its code: a field nested in another's instruction (the MERGEFIELD of an
// IF) gives nothing, a field nested in a result shows its own result. Stray
// separators and ends (a field begun in an earlier paragraph) change nothing.
class FieldNesting {
public:
    void Begin(bool inCode)
    {
        if (depth_ < kTracked)
            code_ = inCode ? (code_ | Bit(depth_)) : (code_ & ~Bit(depth_));
        ++depth_;
    }
    void Separate()
    {
        if (depth_ > 0 && depth_ <= kTracked)
            code_ &= ~Bit(depth_ - 1);
    }
    void End()
    {
        if (depth_ > 0)
            --depth_;
    }
    int Depth() const { return depth_; }
    void Restore(int depth) { depth_ = std::min(depth_, depth); }
    // Fields nested deeper than the tracked levels count as code.
    bool InCode() const { return depth_ > kTracked || (code_ & Below(depth_)) != 0; }

private:
    static constexpr int kTracked = 64;
    static std::uint64_t Bit(int i) { return std::uint64_t{1} << i; }
    static std::uint64_t Below(int i) { return i >= kTracked ? ~std::uint64_t{0} : Bit(i) - 1; }
    int depth_ = 0;
    std::uint64_t code_ = 0;
};

void FieldChar(const pugi::xml_node& fldChar, FieldNesting& fields)
{
    const std::string_view type = Attribute(fldChar, "fldCharType").as_string();
    if (type == "begin")
        fields.Begin(true);
    else if (type == "separate")
        fields.Separate();
    else if (type == "end")
        fields.End();
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Calls f(element, run, topChild, text, isText) for every text-bearing
// element of a paragraph that the final view shows, in document order.
// topChild is the paragraph's direct child that holds the element. styles
// resolves hidden text through styles (null: direct properties only). The
// walk keeps its own stack.
template <typename F> void WalkInline(const pugi::xml_node& paragraph, const StyleSheet* styles, F&& f)
{
    struct Frame {
        pugi::xml_node next;
        pugi::xml_node run; // set while walking a run's content
        pugi::xml_node topChild;
        bool hidden = false;    // the run's text is hidden
        bool math = false;      // inside an equation
        int fieldsAtEntry = -1; // a simple field's content: the nesting to return to
        bool decided = false;   // a w:rPr of the run has said whether it is hidden
    };
    styles = HidingStyles(styles);
    const bool paragraphHides = ParagraphStyleHides(paragraph, styles);
    FieldNesting fields;
    std::vector<Frame> stack;
    stack.push_back({paragraph.first_child(), {}, {}});
    std::string scratch;
    std::string_view text;
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back().next;
        if (!node) {
            if (stack.back().fieldsAtEntry >= 0)
                fields.Restore(stack.back().fieldsAtEntry);
            stack.pop_back();
            continue;
        }
        stack.back().next = node.next_sibling();
        if (node.type() != pugi::node_element)
            continue;
        const pugi::xml_node run = stack.back().run;
        const bool math = stack.back().math;
        const pugi::xml_node top = stack.size() == 1 ? node : stack.back().topChild;
        const char* name = LocalName(node.name());
        if (run) {
            bool isText = false;
            const bool shows = !stack.back().hidden && !fields.InCode();
            if (shows && RunChildText(node, name, scratch, text, isText)) {
                f(node, run, top, text, isText);
            } else if (Named(name, "rPr")) {
                // Run properties come first in a run; an equation's run has
                // m:rPr beside w:rPr, and the first to say anything decides.
                if (const int hidden = stack.back().decided ? -1 : HiddenBy(node, styles); hidden >= 0) {
                    stack.back().hidden = hidden > 0;
                    stack.back().decided = true;
                }
            } else if (Named(name, "fldChar")) {
                // Hidden or not, a field character delimits its field.
                FieldChar(node, fields);
            } else if (Named(name, "AlternateContent")) {
                if (auto branch = ChosenAlternative(node))
                    stack.push_back({branch.first_child(), run, top, stack.back().hidden, math});
            } else if (shows && Named(name, "ruby")) {
                // Only the base text; the ruby text above it is not part of the line.
                if (auto base = ChildElement(node, "rubyBase"))
                    stack.push_back({base.first_child(), {}, top, false, math});
            }
            continue;
        }
        if (Named(name, "r")) {
            stack.push_back({node.first_child(), node, top, paragraphHides, math});
        } else if (Named(name, "AlternateContent")) {
            if (auto branch = ChosenAlternative(node))
                stack.push_back({branch.first_child(), {}, top, false, math});
        } else if (math) {
            // An equation's structures (fractions, scripts, radicals, ...)
            // hold its runs in place; their properties hold no text.
            if (!EndsWith(name, "Pr") && !Named(name, "del") && !Named(name, "moveFrom"))
                stack.push_back({node.first_child(), {}, top, false, true});
        } else if (Named(name, "fldSimple")) {
            stack.push_back({node.first_child(), {}, top, false, false, fields.Depth()});
            fields.Begin(false);
        } else if (TransparentInline(name)) {
            stack.push_back({node.first_child(), {}, top});
        } else if (Named(name, "sdt")) {
            if (auto content = ChildElement(node, "sdtContent"))
                stack.push_back({content.first_child(), {}, top});
        } else if (Named(name, "oMathPara") || Named(name, "oMath")) {
            stack.push_back({node.first_child(), {}, top, false, true});
        }
    }
}

bool BlocksJoining(const char* name)
{
    return Named(name, "tbl") || Named(name, "sdt") || Named(name, "customXml") || Named(name, "AlternateContent") ||
           Named(name, "altChunk");
}

// The w:p that a paragraph without a mark joins: its next sibling w:p, with
// only elements between that the story passes over (bookmarks, range
// starts and ends of moves and comments, ...); empty when a block of
// another kind (a table, a content control, alternate content, a chunk) or
// the container's end comes first. Backward: the w:p that joins p.
pugi::xml_node JoinedParagraph(const pugi::xml_node& p, bool backward = false)
{
    for (auto n = backward ? p.previous_sibling() : p.next_sibling(); n;
         n = backward ? n.previous_sibling() : n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = LocalName(n.name());
        if (Named(name, "p"))
            return n;
        if (BlocksJoining(name))
            return {};
    }
    return {};
}

// Calls f(w:p) for each w:p a paragraph reads from, in order.
template <typename F> void ForEachParagraphNode(const StoryParagraph& paragraph, F&& f)
{
    if (paragraph.joined == 0) {
        f(paragraph.node);
        return;
    }
    pugi::xml_node first = paragraph.node;
    for (std::uint32_t k = 0; k < paragraph.joined && first; ++k)
        first = JoinedParagraph(first, true);
    if (first)
        for (pugi::xml_node n = first; n && n != paragraph.node; n = JoinedParagraph(n))
            f(n);
    f(paragraph.node);
}

// Whether a paragraph mark is gone from the final view as a tracked change.
bool MarkDeleted(const pugi::xml_node& pPr)
{
    auto rPr = ChildElement(pPr, "rPr");
    return rPr && (ChildElement(rPr, "del") || ChildElement(rPr, "moveFrom"));
}

bool MarkHidden(const pugi::xml_node& pPr, const StyleSheet* styles, bool paragraphHides)
{
    const int hidden = HiddenBy(ChildElement(pPr, "rPr"), styles);
    return hidden >= 0 ? hidden > 0 : paragraphHides;
}

// Calls f(element) for every element named wanted among container's
// children, looking through the wrappers that hold such children in place
// (content controls, custom XML, alternate content). Own stack, no recursion.
template <typename F> void ForEachThrough(const pugi::xml_node& container, const char* wanted, F&& f)
{
    std::vector<pugi::xml_node> stack{container.first_child()};
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        if (!node) {
            stack.pop_back();
            continue;
        }
        stack.back() = node.next_sibling();
        if (node.type() != pugi::node_element)
            continue;
        const char* name = LocalName(node.name());
        // A match is not entered, so rows of a nested table are not reported among the outer
        // table's rows.
        if (Named(name, wanted))
            f(node);
        else if (Named(name, "sdt")) {
            if (auto content = ChildElement(node, "sdtContent"))
                stack.push_back(content.first_child());
        } else if (Named(name, "customXml"))
            stack.push_back(node.first_child());
        else if (Named(name, "AlternateContent")) {
            if (auto branch = ChosenAlternative(node))
                stack.push_back(branch.first_child());
        }
    }
}

// What a cell's w:tcPr says about its place in the grid, read in one pass
// over its children (the first of each kind counts).
struct CellProps {
    int span = 1;           // w:gridSpan
    bool hMerge = false;    // w:hMerge present
    bool hContinue = false; // ... continuing a horizontal merge
    bool vContinue = false; // w:vMerge continuing a vertical one
    pugi::xml_node width;   // w:tcW
};

CellProps ReadCellProps(const pugi::xml_node& tc)
{
    CellProps props;
    bool span = false, vMerge = false;
    for (auto c = ChildElement(tc, "tcPr").first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const char* name = LocalName(c.name());
        if (!span && Named(name, "gridSpan")) {
            span = true;
            props.span = std::max(1, Attribute(c, "val").as_int(1));
        } else if (!props.hMerge && Named(name, "hMerge")) {
            props.hMerge = true;
            props.hContinue = std::string_view(Attribute(c, "val").as_string()) != "restart";
        } else if (!vMerge && Named(name, "vMerge")) {
            vMerge = true;
            props.vContinue = std::string_view(Attribute(c, "val").as_string("continue")) != "restart";
        } else if (!props.width && Named(name, "tcW")) {
            props.width = c;
        }
    }
    return props;
}

// The word processor holds at most 63 columns in a table. Spans, skipped
// columns and cells beyond them are repaired on open, so no count written in
// a file makes a table cost more than its cells do.
constexpr int kMaxGridColumns = 63;

// A row is in the final view unless its deletion is tracked; a row without
// a cell of its own is no row at all.
bool RowShown(const pugi::xml_node& tr)
{
    if (ChildElement(ChildElement(tr, "trPr"), "del"))
        return false;
    bool any = false;
    std::vector<pugi::xml_node> stack{tr.first_child()};
    while (!stack.empty() && !any) {
        const pugi::xml_node node = stack.back();
        if (!node) {
            stack.pop_back();
            continue;
        }
        stack.back() = node.next_sibling();
        if (IsElement(node, "tc"))
            any = true;
        else if (IsElement(node, "sdt")) {
            if (auto content = ChildElement(node, "sdtContent"))
                stack.push_back(content.first_child());
        } else if (IsElement(node, "customXml"))
            stack.push_back(node.first_child());
        else if (IsElement(node, "AlternateContent")) {
            if (auto branch = ChosenAlternative(node))
                stack.push_back(branch.first_child());
        }
    }
    return any;
}

int GridCount(const pugi::xml_node& trPr, const char* local)
{
    return std::max(0, ChildIntVal(trPr, local, 0));
}

// Places a row's cells on a grid of `columns` columns as the word processor
// repairs them: a cell that continues a horizontal merge (the older w:hMerge)
// joins the cell before it, as a cell spanning both; cells beyond the grid's
// last column join the last cell; spans and skipped columns shrink so that
// every cell of the row keeps a column of its own.
class RowPlacer {
public:
    struct Placement {
        bool joinsPrevious = false;
        int span = 1; // grid columns taken (0 for a joined cell that adds none)
    };

    // Tells, cell by cell, whether a cell continues the horizontal merge
    // before it; a continuation with no merge open is a cell of its own.
    class Merges {
    public:
        bool Joins(const CellProps& cell)
        {
            const bool joins = cell.hContinue && open_;
            open_ = cell.hMerge && (joins || !cell.hContinue);
            return joins;
        }

    private:
        bool open_ = false;
    };

    // The row's own cells, counting a horizontal merge once.
    static int OwnCells(const pugi::xml_node& tr)
    {
        int own = 0;
        Merges merges;
        ForEachThrough(tr, "tc", [&](const pugi::xml_node& tc) { own += merges.Joins(ReadCellProps(tc)) ? 0 : 1; });
        return own;
    }

    // ownCells: the row's own cells.
    RowPlacer(int columns, int before, int ownCells) : columns_(columns), cellsLeft_(std::min(ownCells, columns))
    {
        column_ = std::min(before, columns_ - cellsLeft_);
    }

    int Column() const { return column_; }

    Placement Place(const CellProps& cell)
    {
        Placement p;
        if (merges_.Joins(cell) || cellsLeft_ == 0) {
            p.joinsPrevious = true;
            p.span = std::min(cell.span, columns_ - column_ - cellsLeft_);
        } else {
            --cellsLeft_;
            p.span = std::clamp(cell.span, 1, std::max(1, columns_ - column_ - cellsLeft_));
        }
        column_ += p.span;
        return p;
    }

    int After(int after) const { return std::min(after, std::max(0, columns_ - column_)); }

private:
    int columns_;
    int cellsLeft_;
    int column_ = 0;
    Merges merges_;
};

// The grid a table is read with: w:tblGrid's columns, extended to as many as
// the widest row needs. An added column takes the width of a single-column
// cell that starts there, else the mean of the written columns (or one inch).
// ownCells gets each shown row's own cells, in order.
std::vector<double> RepairedGrid(const pugi::xml_node& tbl, std::vector<int>& ownCells)
{
    std::vector<double> grid;
    if (auto g = ChildElement(tbl, "tblGrid"))
        for (auto col = g.first_child(); col && grid.size() < kMaxGridColumns; col = col.next_sibling())
            if (IsElement(col, "gridCol"))
                grid.push_back(Attribute(col, "w").as_double(0) / 20.0);
    std::size_t needed = 0;
    std::vector<double> cellWidths(kMaxGridColumns, 0.0); // by starting column, from single-column cells
    std::vector<CellProps> cells;
    ForEachThrough(tbl, "tr", [&](const pugi::xml_node& tr) {
        if (!RowShown(tr))
            return;
        cells.clear();
        int own = 0;
        RowPlacer::Merges merges;
        ForEachThrough(tr, "tc", [&](const pugi::xml_node& tc) {
            cells.push_back(ReadCellProps(tc));
            own += merges.Joins(cells.back()) ? 0 : 1;
        });
        ownCells.push_back(own);
        const auto trPr = ChildElement(tr, "trPr");
        RowPlacer placer(kMaxGridColumns, GridCount(trPr, "gridBefore"), own);
        for (const auto& cell : cells) {
            const int column = placer.Column();
            const auto placed = placer.Place(cell);
            const auto& w = cell.width;
            if (!placed.joinsPrevious && cell.span == 1 && w &&
                std::string_view(Attribute(w, "type").as_string("dxa")) == "dxa" && column < kMaxGridColumns &&
                cellWidths[static_cast<std::size_t>(column)] <= 0)
                cellWidths[static_cast<std::size_t>(column)] = Attribute(w, "w").as_double(0) / 20.0;
        }
        needed =
            std::max(needed, static_cast<std::size_t>(placer.Column() + placer.After(GridCount(trPr, "gridAfter"))));
    });
    if (grid.size() >= needed)
        return grid;
    double mean = 72.0;
    if (!grid.empty()) {
        double sum = 0;
        for (double w : grid)
            sum += w;
        if (sum > 0)
            mean = sum / static_cast<double>(grid.size());
    }
    for (std::size_t c = grid.size(); c < needed; ++c)
        grid.push_back(cellWidths[c] > 0 ? cellWidths[c] : mean);
    return grid;
}

// Builds the story with an explicit stack of open containers: a block list
// (the body, a cell, a content control, a chunk), a table's row list or a
// row's cell list. Closing a frame finishes the cell, row or table it
// stands for.
class StoryBuilder {
public:
    // Only references are stored, so the story, both tables of definitions and the resolver must
    // outlive the call to Run.
    StoryBuilder(Story& story, const StyleSheet& styles, const Numbering& numbering, const ChunkResolver& chunks)
        : story_(story), styles_(styles), numbering_(numbering), chunks_(chunks)
    {
    }

    void Run(const pugi::xml_node& body)
    {
        frames_.push_back({Frame::Kind::Blocks, Frame::Closes::Nothing, body.first_child(), nullptr});
        while (!frames_.empty()) {
            Frame& top = frames_.back();
            const pugi::xml_node node = top.next;
            if (!node) {
                const Frame::Closes closes = top.closes;
                frames_.pop_back();
                Close(closes);
                continue;
            }
            top.next = node.next_sibling();
            if (node.type() != pugi::node_element)
                continue;
            const Frame::Kind kind = top.kind;
            const EmbeddedChunk* chunk = top.chunk;
            const char* name = LocalName(node.name());
            if (Named(name, "sdt")) {
                if (auto content = ChildElement(node, "sdtContent"))
                    frames_.push_back({kind, Frame::Closes::Nothing, content.first_child(), chunk});
            } else if (Named(name, "customXml")) {
                frames_.push_back({kind, Frame::Closes::Nothing, node.first_child(), chunk});
            } else if (Named(name, "AlternateContent")) {
                if (auto branch = ChosenAlternative(node))
                    frames_.push_back({kind, Frame::Closes::Nothing, branch.first_child(), chunk});
            } else if (kind == Frame::Kind::Blocks) {
                if (Named(name, "p"))
                    Paragraph(node, chunk);
                else if (Named(name, "tbl"))
                    OpenTable(node, chunk);
                else if (Named(name, "altChunk") && !chunk && chunks_) {
                    // Chunks are read from the main part only: one inside a
                    // chunk would refer to parts of the embedded package.
                    if (const EmbeddedChunk* embedded = chunks_(node))
                        frames_.push_back(
                            {Frame::Kind::Blocks, Frame::Closes::Nothing, embedded->body.first_child(), embedded});
                }
            } else if (kind == Frame::Kind::Rows) {
                if (Named(name, "tr") && RowShown(node))
                    OpenRow(node, chunk);
            } else if (Named(name, "tc")) {
                OpenCell(node, chunk);
            }
        }
    }

private:
    struct Frame {
        // Kind decides which children are recognised: p, tbl and altChunk in Blocks, tr in Rows
        // and tc in Cells. Other elements are passed over, apart from the wrappers handled before
        // this choice.
        enum class Kind : std::uint8_t { Blocks, Rows, Cells };
        enum class Closes : std::uint8_t { Nothing, Cell, Row, Table };
        Kind kind;
        Closes closes;
        pugi::xml_node next;
        // Null in the main part. Frames opened below a chunk inherit it, so tables and cells
        // inside stay marked as embedded. The resolver's object must stay alive while such frames
        // are open.
        const EmbeddedChunk* chunk;
    };
    // A table being read: its index in story_.tables and where the current
    // row's next cell goes.
    struct OpenTableState {
        int index = -1;
        double width = 0;
        int column = 0; // the grid column where the current row's next cell starts
        RowPlacer row{0, 0, 0};
        std::vector<int> ownCells; // of each shown row, from the grid's repair
        std::size_t nextRow = 0;
    };

    int InnerTable() const { return open_.empty() ? -1 : open_.back().index; }
    int OuterTable() const { return open_.empty() ? -1 : open_.front().index; }
    // Requires an open table, as InnerTable gives -1 otherwise. The reference holds only until a
    // table is added to or removed from the story.
    StoryTable& Current() { return story_.tables[static_cast<std::size_t>(InnerTable())]; }

    void Close(Frame::Closes closes)
    {
        switch (closes) {
        case Frame::Closes::Nothing:
            break;
        case Frame::Closes::Cell:
            CloseCell();
            break;
        case Frame::Closes::Row:
            CloseRow();
            break;
        case Frame::Closes::Table:
            CloseTable();
            break;
        }
    }

    void Paragraph(const pugi::xml_node& p, const EmbeddedChunk* chunk)
    {
        StoryParagraph para;
        para.node = p;
        para.table = InnerTable();
        para.topTable = OuterTable();
        para.embedded = chunk != nullptr;
        // An embedded chunk's character styles are its own package's.
        const StyleSheet* hiding = chunk ? nullptr : HidingStyles(&styles_);
        std::int64_t units = 0;
        WalkInline(p, hiding,
                   [&units](const pugi::xml_node&, const pugi::xml_node&, const pugi::xml_node&, std::string_view text,
                            bool) { units += Utf16Length(text); });

        int ownLevel = 0, ownNumId = -1, ownIlvl = -1;
        std::string styleId;
        const pugi::xml_node pPr = ChildElement(p, "pPr");
        if (pPr) {
            styleId = ChildVal(pPr, "pStyle");
            const int lvl = ChildIntVal(pPr, "outlineLvl", -1);
            if (lvl >= 0 && lvl <= 9)
                ownLevel = lvl + 1;
            if (auto numPr = ChildElement(pPr, "numPr")) {
                ownNumId = ChildIntVal(numPr, "numId", -1);
                ownIlvl = ChildIntVal(numPr, "ilvl", -1);
            }
        }
        if (chunk) {
            para.style = chunk->mapStyle ? chunk->mapStyle(styleId) : -1;
            // The chunk's list definitions are its own package's.
            ownNumId = -1;
        } else {
            para.style = styleId.empty() ? -1 : styles_.FindById(styleId);
        }
        if (para.style < 0)
            para.style = styles_.DefaultParagraphStyle();
        const StyleInfo* style = para.style >= 0 ? &styles_.At(para.style) : nullptr;

        const bool markGone =
            MarkDeleted(pPr) || (units == 0 && MarkHidden(pPr, hiding, hiding && style && style->hidden));
        pendingUnits_ += units;
        if (markGone) {
            if (JoinedParagraph(p)) {
                ++pendingParagraphs_;
                return;
            }
            if (pendingUnits_ == 0) {
                // Nothing of it is in the final view, not even a mark.
                pendingParagraphs_ = 0;
                return;
            }
        }
        para.joined = pendingParagraphs_;
        para.length = pendingUnits_ + 1; // the paragraph mark
        pendingParagraphs_ = 0;
        pendingUnits_ = 0;
        para.outlineLevel = ownLevel > 0 ? ownLevel : (style ? style->outlineLevel : kBodyTextLevel);

        int numId = ownNumId, ilvl = ownIlvl;
        if (numId < 0 && para.style >= 0 && !chunk) {
            int styleIlvl = -1;
            styles_.EffectiveNumbering(para.style, numId, styleIlvl);
            if (ilvl < 0)
                ilvl = styleIlvl >= 0 ? styleIlvl : numbering_.LevelForStyle(numId, style->id);
        }
        if (numId > 0 && numbering_.Has(numId)) {
            para.numId = numId;
            para.ilvl = ilvl < 0 ? 0 : ilvl;
        }
        Push(para);
    }

    void OpenTable(const pugi::xml_node& tbl, const EmbeddedChunk* chunk)
    {
        const int index = static_cast<int>(story_.tables.size());
        const int parent = InnerTable();
        story_.tables.emplace_back();
        StoryTable& t = story_.tables.back();
        t.depth = parent < 0 ? 0 : story_.tables[static_cast<std::size_t>(parent)].depth + 1;
        std::vector<int> ownCells;
        t.gridPoints = RepairedGrid(tbl, ownCells);
        t.firstParagraph = static_cast<int>(story_.paragraphs.size());
        double width = 0;
        for (double w : t.gridPoints)
            width += w;
        OpenTableState state;
        state.index = index;
        state.width = width;
        state.ownCells = std::move(ownCells);
        open_.push_back(std::move(state));
        frames_.push_back({Frame::Kind::Rows, Frame::Closes::Table, tbl.first_child(), chunk});
    }

    void CloseTable()
    {
        const int index = open_.back().index;
        StoryTable& t = Current();
        open_.pop_back();
        if (t.rows.empty()) {
            // A table without rows has no place in the story.
            story_.tables.erase(story_.tables.begin() + index, story_.tables.end());
            return;
        }
        t.lastParagraph = static_cast<int>(story_.paragraphs.size()) - 1;
        if (open_.empty())
            story_.topTables.push_back(index);
    }

    void OpenRow(const pugi::xml_node& tr, const EmbeddedChunk* chunk)
    {
        Current().rows.emplace_back();
        OpenTableState& state = open_.back();
        const int own = state.nextRow < state.ownCells.size() ? state.ownCells[state.nextRow] : RowPlacer::OwnCells(tr);
        ++state.nextRow;
        state.row = RowPlacer(static_cast<int>(Current().gridPoints.size()),
                              GridCount(ChildElement(tr, "trPr"), "gridBefore"), own);
        open_.back().column = 0;
        PadRow(open_.back().row.Column());
        frames_.push_back({Frame::Kind::Cells, Frame::Closes::Row, tr.first_child(), chunk});
    }

    // Empty cells of their own for grid positions up to column `until` that
    // the row's cells do not cover.
    void PadRow(int until)
    {
        const int columns = static_cast<int>(Current().gridPoints.size());
        // Does nothing when the cells already reach until. In a grid of 3 columns, a row with one
        // single cell gets two empty cells when it closes, which adds 4 positions ahead of the
        // row-end mark.
        while (open_.back().column < std::min(until, columns)) {
            const int column = open_.back().column;
            StoryCell cell;
            cell.gridColumn = column;
            cell.widthPoints = Current().gridPoints[static_cast<std::size_t>(column)];
            // The index must be taken before Push, as the cell consists of exactly the paragraph
            // pushed next.
            cell.firstParagraph = cell.lastParagraph = static_cast<int>(story_.paragraphs.size());
            StoryParagraph p;
            // Both marks are counted at once, since no frame is opened for this cell and CloseCell
            // never runs for it.
            p.length = 2;
            p.table = InnerTable();
            p.topTable = OuterTable();
            p.style = styles_.DefaultParagraphStyle();
            p.kind = StoryParagraph::Kind::CellEnd;
            Push(p);
            Current().rows.back().cells.push_back(cell);
            ++open_.back().column;
        }
    }

    void CloseRow()
    {
        // Padding to the full grid also covers gridAfter, which RepairedGrid has counted into the
        // width. It must come before the row-end mark, which is the row's last paragraph.
        PadRow(static_cast<int>(Current().gridPoints.size()));
        StoryParagraph mark;
        mark.length = 2;
        mark.table = InnerTable();
        mark.topTable = OuterTable();
        mark.kind = StoryParagraph::Kind::RowEnd;
        Current().rows.back().rowEndParagraph = static_cast<int>(story_.paragraphs.size());
        Push(mark);
    }

    void OpenCell(const pugi::xml_node& tc, const EmbeddedChunk* chunk)
    {
        StoryTable& t = Current();
        OpenTableState& state = open_.back();
        const CellProps props = ReadCellProps(tc);
        const auto placed = state.row.Place(props);
        if (placed.joinsPrevious && !t.rows.back().cells.empty()) {
            JoinPreviousCell(tc, placed.span, chunk);
            return;
        }
        StoryCell cell;
        cell.gridColumn = open_.back().column;
        cell.gridSpan = std::max(1, placed.span);
        cell.continued = props.vContinue;
        double preferred = -1;
        if (const auto& w = props.width) {
            const std::string type = Attribute(w, "type").as_string("dxa");
            const std::string value = Attribute(w, "w").as_string();
            if (type == "dxa" && !value.empty())
                preferred = Attribute(w, "w").as_double(0) / 20.0;
            else if (type == "pct" && !value.empty()) {
                // Fiftieths of a percent, or an explicit "50%".
                const double pct = value.back() == '%' ? std::atof(value.c_str()) : std::atof(value.c_str()) / 50.0;
                preferred = state.width * pct / 100.0;
            }
        }
        if (preferred > 0) {
            cell.widthPoints = preferred;
        } else {
            const int end = std::min(cell.gridColumn + cell.gridSpan, static_cast<int>(t.gridPoints.size()));
            for (int g = cell.gridColumn; g < end; ++g)
                cell.widthPoints += t.gridPoints[static_cast<std::size_t>(g)];
        }
        cell.firstParagraph = static_cast<int>(story_.paragraphs.size());
        t.rows.back().cells.push_back(cell);
        open_.back().column += cell.gridSpan;
        frames_.push_back({Frame::Kind::Blocks, Frame::Closes::Cell, tc.first_child(), chunk});
    }

    // A cell that joins the one before it in its row: its columns widen that
    // cell, and its content, when it holds any, follows that cell's content
    // (the cell is reopened: its end-of-cell mark moves behind the content).
    void JoinPreviousCell(const pugi::xml_node& tc, int span, const EmbeddedChunk* chunk)
    {
        StoryTable& t = Current();
        StoryCell& previous = t.rows.back().cells.back();
        const int end = std::min(open_.back().column + span, static_cast<int>(t.gridPoints.size()));
        for (int g = open_.back().column; g < end; ++g)
            previous.widthPoints += t.gridPoints[static_cast<std::size_t>(g)];
        previous.gridSpan += span;
        open_.back().column += span;
        if (!HoldsContent(tc, chunk ? nullptr : HidingStyles(&styles_)))
            return;
        auto& last = story_.paragraphs.back();
        last.length -= 1;
        last.kind = StoryParagraph::Kind::Text;
        pos_ -= 1;
        frames_.push_back({Frame::Kind::Blocks, Frame::Closes::Cell, tc.first_child(), chunk});
    }

    // Whether a cell holds a table or any text the final view shows.
    static bool HoldsContent(const pugi::xml_node& tc, const StyleSheet* hiding)
    {
        bool any = false;
        ForEachThrough(tc, "tbl", [&](const pugi::xml_node&) { any = true; });
        ForEachThrough(tc, "p", [&](const pugi::xml_node& p) {
            if (!any)
                WalkInline(p, hiding,
                           [&](const pugi::xml_node&, const pugi::xml_node&, const pugi::xml_node&,
                               std::string_view text, bool) { any = any || !text.empty(); });
        });
        return any;
    }

    void CloseCell()
    {
        const int table = InnerTable();
        const int first = Current().rows.back().cells.back().firstParagraph;
        // The size test comes first because it also keeps back() from being called on an empty
        // list. The table test rules out a paragraph of a nested table, and the kind test rules
        // out an existing mark.
        const bool endsWithOwnParagraph = static_cast<int>(story_.paragraphs.size()) > first &&
                                          story_.paragraphs.back().table == table &&
                                          story_.paragraphs.back().kind == StoryParagraph::Kind::Text;
        if (!endsWithOwnParagraph) {
            // The file lacks the paragraph that ends every cell (or the cell
            // ends with a nested table): the cell still ends with its mark.
            StoryParagraph p;
            // Starts with the paragraph mark only; the shared code below adds the end-of-cell
            // mark, as it does for a paragraph from the file.
            p.length = 1;
            p.table = table;
            p.topTable = OuterTable();
            p.style = styles_.DefaultParagraphStyle();
            Push(p);
        }
        auto& last = story_.paragraphs.back();
        last.length += 1;
        last.kind = StoryParagraph::Kind::CellEnd;
        // The last paragraph has already been pushed and counted, so the position must grow with
        // its length or the next paragraph would start one unit too early.
        pos_ += 1;
        Current().rows.back().cells.back().lastParagraph = static_cast<int>(story_.paragraphs.size()) - 1;
    }

    // Paragraphs are joined without gaps: each starts where the previous one ended. A length
    // changed after the push must also be added to pos_, as CloseCell does.
    void Push(StoryParagraph p)
    {
        p.start = pos_;
        pos_ += p.length;
        story_.paragraphs.push_back(p);
    }

    Story& story_;
    const StyleSheet& styles_;
    const Numbering& numbering_;
    const ChunkResolver& chunks_;
    std::vector<Frame> frames_;
    std::vector<OpenTableState> open_;
    std::int64_t pos_ = 0;
    // w:p elements without a mark read just before, which the next w:p
    // joins, and the units of their text.
    std::uint32_t pendingParagraphs_ = 0;
    std::int64_t pendingUnits_ = 0;
};

} // namespace

// Block, grid and inline walks all choose their branch here. RepairedGrid must see the same rows
// and cells that StoryBuilder opens, or the grid would not fit them.
pugi::xml_node ChosenAlternative(const pugi::xml_node& alternateContent)
{
    for (auto child = alternateContent.first_child(); child; child = child.next_sibling())
        if (IsElement(child, "Choice") && ChoiceUnderstood(child))
            return child;
    return ChildElement(alternateContent, "Fallback");
}

// t must be a valid index into tables. The position is that of the first paragraph of the first
// cell, padding cells included.
std::int64_t Story::TableStart(int t) const
{
    return paragraphs[static_cast<std::size_t>(tables[static_cast<std::size_t>(t)].firstParagraph)].start;
}

// One past the row-end mark of the last row, so the range from TableStart to here includes the
// marks.
std::int64_t Story::TableEnd(int t) const
{
    return paragraphs[static_cast<std::size_t>(tables[static_cast<std::size_t>(t)].lastParagraph)].end();
}

Story BuildStory(const pugi::xml_node& body, const StyleSheet& styles, const Numbering& numbering,
                 const ChunkResolver& chunks, std::size_t expectedParagraphs)
{
    Story story;
    story.paragraphs.reserve(expectedParagraphs);
    StoryBuilder builder(story, styles, numbering, chunks);
    builder.Run(body);
    return story;
}

void AppendParagraphText(const StoryParagraph& paragraph, const StyleSheet& styles, std::string& out)
{
    if (paragraph.kind != StoryParagraph::Kind::RowEnd && paragraph.node) {
        const StyleSheet* hiding = paragraph.embedded ? nullptr : &styles;
        ForEachParagraphNode(paragraph, [&](const pugi::xml_node& p) {
            WalkInline(p, hiding,
                       [&out](const pugi::xml_node&, const pugi::xml_node&, const pugi::xml_node&,
                              std::string_view text, bool) { out.append(text); });
        });
    }
    out += '\r';
    if (paragraph.kind != StoryParagraph::Kind::Text)
        out += '\a';
}

std::string ParagraphText(const StoryParagraph& paragraph, const StyleSheet& styles)
{
    std::string out;
    AppendParagraphText(paragraph, styles, out);
    return out;
}

std::vector<pugi::xml_node> ParagraphNodes(const StoryParagraph& paragraph)
{
    std::vector<pugi::xml_node> out;
    if (paragraph.node)
        ForEachParagraphNode(paragraph, [&out](const pugi::xml_node& p) { out.push_back(p); });
    return out;
}

std::vector<ParagraphSegment> ParagraphSegments(const pugi::xml_node& paragraph, const StyleSheet& styles)
{
    std::vector<ParagraphSegment> out;
    std::int64_t offset = 0;
    WalkInline(paragraph, &styles,
               [&](const pugi::xml_node& e, const pugi::xml_node& run, const pugi::xml_node& top, std::string_view text,
                   bool isText) {
                   ParagraphSegment s;
                   s.element = e;
                   s.run = run;
                   s.topChild = top;
                   s.offset = offset;
                   s.length = Utf16Length(text);
                   s.isText = isText;
                   offset += s.length;
                   out.push_back(s);
               });
    return out;
}

} // namespace zantoro::wordproc
