/*
 * Reads one heading's number, title, level and extent from the word processor and builds its path
 * from its ancestors. GetTitle relies on GetNumber, which may split a typed number off the heading
 * text and store the rest as the title. The content end and full end need the links to the next
 * chapter and the descendants, and SetDocument has to come before them, as it supplies both the
 * document end and the caching switch.
 */
#include "office/Chapter.h"

#include "office/Document.h"
#include "office/Paragraph.h"
#include "platform/core/Ascii.h"

#include <locale>
#include <regex>

namespace zantoro {

namespace {

const std::regex& ChapterNumberPattern()
{
    // The classic locale makes \b and \d ASCII-only on the UTF-8 bytes, so
    // every byte of a Chinese character is a non-word character.
    static const std::regex pattern = [] {
        std::regex r;
        // The locale has to be set before assign, since the pattern is compiled with the locale in
        // force at that moment.
        r.imbue(std::locale::classic());
        r.assign(R"(\b(\d+(?:\.\d+)*)\.?\b)", std::regex::ECMAScript);
        return r;
    }();
    return pattern;
}

} // namespace

std::string ExtractChapterNumber(const std::string& text)
{
    if (text.empty())
        return {};
    std::smatch m;
    if (!std::regex_search(text, m, ChapterNumberPattern()))
        return {};
    return m[1].str();
}

TChapter::TChapter(TParagraph* paragraph) : Paragraph(paragraph)
{
    Paragraph->GetComParagraph(ComParagraph);
    Level = Paragraph->GetOutlineLevel();
}

TChapter::~TChapter() = default;

void TChapter::SetDocument(TDocument* doc)
{
    Document = doc;
    // Copied once: a later change of ReadOnly does not reach this chapter.
    CacheEnabled = doc->ReadOnly;
}

int TChapter::GetStart()
{
    return Paragraph->GetStart();
}

int TChapter::GetParagraphEnd()
{
    return Paragraph->GetEnd();
}

int TChapter::GetHeadingEnd()
{
    if (HeadingEnd == -1 || !CacheEnabled)
        HeadingEnd = Paragraph->GetEnd();
    return HeadingEnd;
}

int TChapter::GetContentEnd()
{
    if (ContentEnd == -1 || !CacheEnabled)
        ContentEnd = Next ? Next->GetStart() : Document->GetContentEnd();
    return ContentEnd;
}

int TChapter::GetFullEnd()
{
    // Descendants holds sub-chapters of every depth in document order, so the last one ends the
    // whole branch: for 1 with 1.1, 1.1.1 and 1.2 that is 1.2.
    if (FullEnd == -1 || !CacheEnabled) {
        if (!Next)
            FullEnd = Document->GetContentEnd();
        else if (Descendants.empty())
            FullEnd = Next->GetStart();
        else
            FullEnd = Descendants.back()->GetContentEnd();
    }
    return FullEnd;
}

int TChapter::GetLevel()
{
    if (!CacheEnabled)
        Level = Paragraph->RefreshOutlineLevel();
    return Level;
}

std::string TChapter::ReadRangeText()
{
    return TrimText(ComParagraph.Get("Range").Get("Text").ToString());
}

std::string TChapter::GetNumber()
{
    if (NumberLoaded && CacheEnabled)
        return Number;
    NumberLoaded = true;
    NumberFromText = false;
    RawText.clear();
    const automation::Variant range = ComParagraph.Get("Range");
    Number = TrimText(range.Get("ListFormat").Get("ListString").ToString());
    if (Number.empty()) {
        Title = TrimText(range.Get("Text").ToString());
        RawText = Title;
        // The typed text "1.2 概述" gives number 1.2 and title 概述. In "第3章" the 3 is found but not
        // at the start, so the number is dropped and the title stays whole.
        Number = ExtractChapterNumber(Title);
        if (!Number.empty()) {
            if (Title.compare(0, Number.size(), Number) == 0) {
                NumberFromText = true;
                Title = TrimText(std::string_view(Title).substr(Number.size()));
            } else {
                // A number inside the title is no chapter number.
                Number.clear();
            }
        }
    }
    return Number;
}

std::string TChapter::GetTitle()
{
    if (!Title.empty() && CacheEnabled)
        return Title;
    // Without caching the title is read again like every other value, also
    // when list numbering keeps GetNumber from touching it.
    if (!CacheEnabled)
        Title.clear();
    GetNumber();
    // Still empty under list numbering, or when the heading is nothing but its number: then "3" is
    // both number and title.
    if (Title.empty())
        Title = ReadRangeText();
    return Title;
}

std::string TChapter::GetAncestorPath()
{
    std::string path;
    for (TChapter* a : Ancestors)
        path += TrimText(a->GetTitle()) + "/";
    if (!path.empty())
        path.pop_back();
    return path;
}

std::string TChapter::GetFullPath()
{
    const std::string ancestors = GetAncestorPath();
    return ancestors.empty() ? GetTitle() : ancestors + "/" + GetTitle();
}

std::string TChapter::CodeName()
{
    // GetNumber runs first because it sets NumberFromText and RawText. A typed "1.2 概述" comes back
    // as typed, while list number 1.2 with title 概述 gives "1.2概述".
    const std::string n = TrimText(GetNumber());
    if (NumberFromText)
        return RawText;
    if (!n.empty())
        return n + TrimText(GetTitle());
    return TrimText(GetTitle());
}

std::string TChapter::GetFullCodeNamePath()
{
    std::string path;
    for (TChapter* a : Ancestors)
        path += a->CodeName() + "/";
    return path + CodeName();
}

} // namespace zantoro
