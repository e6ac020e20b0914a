#pragma once

// Compares what the check sends for a document with LibreOffice's own text
// rendering of it: every non-empty rendered line must be found in what is
// sent (chapter numbers and titles, body text, table cells), and nothing may
// be sent more often than the rendering shows it.
//
// Texts are compared with blanks, tabs and line ends left out and by
// containment, which covers two known differences without a rule of their
// own: a manual line break is a line end in the rendering but is removed from
// what is sent, and the paragraphs of one table cell (nested tables' cells
// too) are lines of their own in the rendering but run together in the
// cell's text. The other known differences are rules, each listed once in
// ExplainedDifferences with its reason; a rendered line that no rule
// explains is missing.

#include "app/workflow/PackedDocument.h"

#include <set>
#include <string>
#include <vector>

namespace zantoro::test {

enum class Difference {
    OptionalHyphen,
    ListLabel,
    FootnoteCitation,
    RecomputedField,
    MergedCellRepeated,
};

struct ExplainedDifference {
    Difference id;
    const char* name;
    const char* reason;
};

const std::vector<ExplainedDifference>& ExplainedDifferences();
const ExplainedDifference& Explain(Difference id);

struct RenderingComparison {
    std::vector<std::string> missing;  // rendered lines not found in what is sent
    std::vector<std::string> repeated; // texts sent more often than rendered
    std::set<Difference> explained;    // the rules that were needed
};

RenderingComparison CompareWithRendering(const std::vector<std::string>& renderedLines,
                                         const std::vector<PackedChapter>& sent);

// The text with every byte of 32 or less left out.
std::string WithoutBlanks(const std::string& text);

} // namespace zantoro::test
