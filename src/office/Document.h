#pragma once

#include "office/Chapter.h"
#include "office/OutlineStyleInfo.h"
#include "office/Paragraph.h"
#include "office/Range.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zantoro {

using TChapterList = std::vector<std::unique_ptr<TChapter>>;
using TParagraphList = std::vector<std::unique_ptr<TParagraph>>;

// One document open in the word processor. Turns the document's outline into
// the chapter tree: outline styles, then every paragraph in those styles by
// the word processor's own style search, sorted by position, then one chapter
// per heading paragraph with ancestors and descendants from the levels.
// Styles, heading paragraphs and chapters are built once and kept until
// ClearCache. Destruction does not close the document; call Close first.
class TDocument {
public:
    explicit TDocument(automation::Variant docObj);
    virtual ~TDocument();
    TDocument(const TDocument&) = delete;
    TDocument& operator=(const TDocument&) = delete;

    void SaveAs(const std::string& path);
    // Closes without saving; never raises.
    void Close();
    std::unique_ptr<TRange> GetRange(int startPos, int endPos);
    int GetContentEnd();
    void SelectAt(int pos);
    void GetSelection(automation::Variant& sel);

    const TChapterList& GetChapters();
    void ClearCache();
    void ClearStyleCache();
    const std::vector<std::string>& GetOutlineStyleNames();
    const std::vector<std::unique_ptr<TOutlineStyleInfo>>& GetOutlineStyles();
    bool StyleInUse(const std::string& name);
    std::string GetBuiltInStyleLocalName(int index);
    std::string GetHeadingStyleName(int level);

    void InsertHeading(int level, const std::string& text);
    bool InsertHeadingWithPos(int level, const std::string& text, int& startPos, int& endPos);
    bool InsertHeadingEx(int level, const std::string& text, const std::string& styleName, int& startPos, int& endPos);

    // Steps of GetChapters.
    void LoadOutlineStyles();
    std::unique_ptr<TParagraphList> FindHeadingParagraphs(int startPos, int endPos);
    void SortHeadingParagraphs(TParagraphList& list);
    void BuildHeadingParagraphs();
    void LoadChapters();

    bool IsClosed() const { return Doc.IsUnassigned(); }

    // Set by the application wrapper for documents opened read-only; turns
    // position caching on for chapters and heading paragraphs.
    bool ReadOnly = false;

private:
    automation::Variant Doc;
    std::unique_ptr<TChapterList> Chapters;
    std::unordered_map<std::string, TChapter*> PathMap;
    std::unique_ptr<TParagraphList> HeadingParagraphs;
    std::unique_ptr<std::vector<std::unique_ptr<TOutlineStyleInfo>>> OutlineStyles;
    std::unique_ptr<std::vector<std::string>> OutlineStyleNames;
};

} // namespace zantoro
