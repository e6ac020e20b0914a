#pragma once

#include "app/workflow/ChapterText.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>

namespace zantoro {

class TChapter;
class TDocument;
class TRange;
class TDocCheckState;

// A chapter's own range in the open document: from the end of its heading
// paragraph to the end of its own content; the heading is not part of it.
// A table met in the range is placed by its start and end positions, so the
// chapter moves on to the table's end and never past the range's end, also
// when the heading stands inside the table; such a table is sent once, by
// the first chapter whose range overlaps it. Automation errors pass to the
// caller.
class TOfficeChapterText : public IChapterText {
public:
    TOfficeChapterText(TChapter& chapter, TDocument& doc);
    ~TOfficeChapterText() override;

    int ParagraphCount() override;
    TParagraphRead ReadParagraph(int index) override;

private:
    // Whether a chapter before this one sent the table [tableStart, tableEnd).
    bool SentByEarlierChapter(int tableStart, int tableEnd);

    TChapter& chapter_;
    TDocument& doc_;
    int start_;
    int end_;
    std::unique_ptr<TRange> range_;
    automation::Variant paragraphs_;
};

// Packs one chapter of the open document: the label is its number and title.
void ExtractChapterContent(TDocCheckState& state, TChapter& chapter, TDocument& doc);

} // namespace zantoro
