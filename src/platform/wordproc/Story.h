#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zantoro::wordproc {

// The main story as the word processor numbers it. Every paragraph is its
// text followed by its paragraph mark (13). The last paragraph of a table
// cell ends with 13 and 7 (the end-of-cell mark), and every table row ends
// with one more paragraph of its own, 13 and 7 (the row-end mark). Positions
// count UTF-16 code units from 0; each of the two mark characters takes one
// position, so Range.Text always has End - Start characters.
// A paragraph's text is not kept: it is read from its XML when asked
// (ParagraphText), so the story costs little beside the document's XML.
// The story is the final view: a w:p whose mark is deleted or moved away as
// a tracked change, or that is hidden as a whole, has no mark of its own and
// joins the w:p after it (its sibling, with only range markup between). The
// joined paragraph is the later w:p's, with its properties; a w:p without a
// mark that has no later w:p to join keeps its mark when it holds text in
// the final view and is not in the story otherwise.
struct StoryParagraph {
    enum class Kind : std::uint8_t { Text, CellEnd, RowEnd };

    std::int64_t start = 0;
    std::int64_t length = 0; // marks included
    pugi::xml_node node;     // the w:p holding the mark; empty for a row-end mark or a cell-end mark the file lacks
    int style = -1;          // paragraph style index, -1 for a row-end mark
    int outlineLevel = 10;
    int numId = 0; // effective numbering (0: none)
    int ilvl = 0;
    int table = -1;    // innermost table holding the paragraph, -1 outside tables
    int topTable = -1; // outermost table holding it
    Kind kind = Kind::Text;
    // Read from an embedded chunk (w:altChunk): shown in place, but its XML
    // lives in another part, so it cannot be edited through the main part.
    bool embedded = false;
    std::uint32_t joined = 0; // w:p elements before node without a mark, joined into it

    std::int64_t end() const { return start + length; }
};

struct StoryCell {
    int gridColumn = 0; // first grid column covered, from 0
    int gridSpan = 1;
    bool continued = false; // a w:vMerge continuation: no cell of its own
    double widthPoints = 0;
    int firstParagraph = 0;
    int lastParagraph = 0; // the one with the end-of-cell mark
};

struct StoryRow {
    std::vector<StoryCell> cells;
    int rowEndParagraph = 0;
};

// A table's grid is taken as the word processor repairs it on open: it has
// as many columns as the widest row needs (w:gridBefore + the cells' spans +
// w:gridAfter), whatever w:tblGrid lists, and a grid position that a row
// does not cover (w:gridBefore, w:gridAfter, a short row) is an empty cell
// of its own, so that every row has a cell at every grid column.
struct StoryTable {
    int firstParagraph = 0;
    int lastParagraph = 0; // the last row-end mark
    int depth = 0;         // 0 for a table in the body, 1 for a table in its cells, ...
    std::vector<double> gridPoints;
    std::vector<StoryRow> rows;
};

struct Story {
    std::vector<StoryParagraph> paragraphs;
    std::vector<StoryTable> tables; // in order of their start, nested ones included
    std::vector<int> topTables;     // indexes of the body's own tables, in order

    std::int64_t End() const { return paragraphs.empty() ? 0 : paragraphs.back().end(); }
    std::int64_t TableStart(int t) const;
    std::int64_t TableEnd(int t) const;
};

class StyleSheet;
class Numbering;

// The content of a w:altChunk, already read: the body of the embedded
// document and how its paragraph style ids map onto the main style sheet.
struct EmbeddedChunk {
    pugi::xml_node body;
    std::function<int(const std::string& styleId)> mapStyle; // -1: the default paragraph style
};
// Finds the content of a w:altChunk element; nullptr when it has none that
// can be read (the chunk then contributes nothing).
using ChunkResolver = std::function<const EmbeddedChunk*(const pugi::xml_node& altChunk)>;

// Reads the story from w:body. Paragraphs in w:sdt and w:customXml blocks
// count as the body's own, as do those of the branch of an
// mc:AlternateContent that the engine understands (else its fallback) and
// those of an embedded chunk. Text in runs is w:t, w:tab (9), w:br (11, 12
// for a page break, 14 for a column break), w:cr (11), w:sym (its
// character), the base text of w:ruby, inside runs, hyperlinks, insertions,
// moves to, smart tags, content controls and simple fields, and the m:t of
// equations in place; deleted and moved-away text, hidden text (w:vanish,
// w:specVanish, directly or through the run's character style or the
// paragraph's style), field codes, drawings and text boxes contribute
// nothing. Of nested fields only the outermost one's result is text: a field
// inside another's code gives nothing, one inside a result shows its own
// result. Nesting is followed within each w:p, so a field whose code was
// left open by a damaged file hides nothing beyond its paragraph. The walk
// keeps its own stack, so no nesting depth in the file can exhaust the
// thread's stack.
// expectedParagraphs reserves room (a generous guess costs address space
// only, while growing a large story would copy it).
Story BuildStory(const pugi::xml_node& body, const StyleSheet& styles, const Numbering& numbering,
                 const ChunkResolver& chunks = {}, std::size_t expectedParagraphs = 0);

// A paragraph's text with its marks, UTF-8; styles is the sheet the story
// was built with.
void AppendParagraphText(const StoryParagraph& paragraph, const StyleSheet& styles, std::string& out);
std::string ParagraphText(const StoryParagraph& paragraph, const StyleSheet& styles);
// The w:p elements a paragraph reads from, in order: node alone, or the ones
// joined into it and node.
std::vector<pugi::xml_node> ParagraphNodes(const StoryParagraph& paragraph);

// One text-bearing element of a paragraph (w:t, w:tab, ...) with the story
// units it covers relative to the paragraph's start.
struct ParagraphSegment {
    pugi::xml_node element;
    pugi::xml_node run;
    pugi::xml_node topChild; // the paragraph's direct child holding the element
    std::int64_t offset = 0;
    std::int64_t length = 0;
    bool isText = false;
};
// The segments of one w:p of the main part.
std::vector<ParagraphSegment> ParagraphSegments(const pugi::xml_node& paragraph, const StyleSheet& styles);

// The branch of an mc:AlternateContent element to read: the first
// mc:Choice whose required namespaces are all ones whose markup the engine
// reads, else mc:Fallback; empty when there is neither.
pugi::xml_node ChosenAlternative(const pugi::xml_node& alternateContent);

} // namespace zantoro::wordproc
