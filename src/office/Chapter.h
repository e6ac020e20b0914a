#pragma once

#include "platform/automation/Variant.h"

#include <string>
#include <vector>

namespace zantoro {

class TDocument;
class TParagraph;

// The chapter number at the start of a heading text: the first match of
// \b(\d+(?:\.\d+)*)\.?\b with ASCII word characters (Chinese characters end
// a word), group 1; digits with single dots between groups, never a
// trailing dot. Empty when there is no match.
std::string ExtractChapterNumber(const std::string& text);

// One chapter: the stretch of the document that starts at one heading
// paragraph. Values read from the word processor are kept only when the
// document was opened read-only (CacheEnabled).
class TChapter {
public:
    explicit TChapter(TParagraph* paragraph);
    virtual ~TChapter();
    TChapter(const TChapter&) = delete;
    TChapter& operator=(const TChapter&) = delete;

    void SetDocument(TDocument* doc);
    void AddAncestor(TChapter* ch) { Ancestors.push_back(ch); }
    void AddDescendant(TChapter* ch) { Descendants.push_back(ch); }
    void SetNext(TChapter* ch) { Next = ch; }

    int GetStart();
    int GetParagraphEnd();
    // End of the heading paragraph: the chapter's own text starts here.
    int GetHeadingEnd();
    // Start of the next heading, or the end of the document text.
    int GetContentEnd();
    // End of the chapter with all its sub-chapters.
    int GetFullEnd();
    bool IsEmpty() { return GetHeadingEnd() == GetFullEnd(); }
    bool IsHeadingOnly() { return GetHeadingEnd() == GetContentEnd(); }
    int GetLevel();
    std::string GetNumber();
    std::string GetTitle();
    std::string GetAncestorPath();
    std::string GetFullPath();
    std::string GetFullCodeNamePath();

    const std::vector<TChapter*>& GetAncestors() const { return Ancestors; }
    const std::vector<TChapter*>& GetDescendants() const { return Descendants; }
    bool IsNumberFromText() const { return NumberFromText; }

private:
    std::string CodeName();
    std::string ReadRangeText();

    std::string Title;
    std::string Number;
    bool NumberLoaded = false;
    bool NumberFromText = false;
    std::string RawText;
    TDocument* Document = nullptr;
    bool CacheEnabled = false;
    automation::Variant ComParagraph;
    TParagraph* Paragraph;
    std::vector<TChapter*> Ancestors;
    std::vector<TChapter*> Descendants;
    TChapter* Next = nullptr;
    int HeadingEnd = -1;
    int ContentEnd = -1;
    int FullEnd = -1;
    int Level;
};

} // namespace zantoro
