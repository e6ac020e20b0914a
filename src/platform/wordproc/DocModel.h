#pragma once

#include "platform/wordproc/DocxPackage.h"
#include "platform/wordproc/Numbering.h"
#include "platform/wordproc/Story.h"
#include "platform/wordproc/StyleSheet.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zantoro::wordproc {

class OfficeConverter;

// One open document: the package, its XML, the style sheet, the numbering
// and the story built from them. Queries on positions are binary searches
// over the story; edits change the XML and rebuild the story.
//
// Range semantics (what the automation objects answer):
// - a paragraph belongs to a range when it overlaps it (starts before the
//   range's end and ends after its start); a collapsed range at p has the
//   paragraph holding p (the last paragraph when p is the story's end);
// - a range's tables are the body's own tables that overlap it in the same
//   sense; a table inside a cell belongs to its outer table, so a chapter's
//   paragraph in any cell leads to the outermost table and its paragraph
//   count covers everything down to that table's last row-end mark.
class DocModel {
public:
    // Opens path: a .docx by its zip signature, a .doc (OLE container) by
    // conversion. Raises AutomationError with a Chinese message on failure.
    static std::shared_ptr<DocModel> Open(const std::string& path, bool readOnly, const OfficeConverter& converter);
    // Opens a package already in memory (the bytes of a .docx).
    // Embedded chunks that are not packages (HTML, RTF) are converted with
    // converter while the document is read; without one they are left out.
    static std::shared_ptr<DocModel> FromBytes(std::string bytes, const std::string& displayPath, bool readOnly,
                                               const OfficeConverter* converter = nullptr);

    bool ReadOnly() const { return readOnly_; }
    bool Closed() const { return closed_; }
    // Raises AutomationError once the document is closed.
    void CheckOpen() const;
    void Close();
    // Counts edits, so that objects holding story indexes can tell they are stale.
    std::uint64_t Generation() const { return generation_; }

    const Story& story() const { return story_; }
    std::int64_t End() const { return story_.End(); }
    int ParagraphCount() const { return static_cast<int>(story_.paragraphs.size()); }
    const StoryParagraph& Paragraph(int i) const { return story_.paragraphs[static_cast<std::size_t>(i)]; }

    // Index of the paragraph holding pos (the last one for pos ≥ End()).
    int ParagraphAt(std::int64_t pos) const;
    // [first, last) of the paragraphs overlapping [start, end).
    std::pair<int, int> ParagraphsIn(std::int64_t start, std::int64_t end) const;
    // [first, last) into story().topTables of the tables overlapping [start, end).
    std::pair<int, int> TopTablesIn(std::int64_t start, std::int64_t end) const;
    std::string Text(std::int64_t start, std::int64_t end) const;
    const std::string& ListString(int paragraph);
    int Alignment(int paragraph) const;

    StyleSheet& Styles() { return styles_; }
    const StyleSheet& Styles() const { return styles_; }
    bool StyleInUse(int style) const;

    // Edits at a position. Each returns after rebuilding the story.
    // InsertText gives the position behind the inserted text.
    std::int64_t InsertText(std::int64_t pos, const std::string& utf8);
    std::int64_t InsertParagraphMark(std::int64_t pos);
    void ApplyParagraphStyle(std::int64_t start, std::int64_t end, int style);
    void SetAlignment(std::int64_t start, std::int64_t end, int alignment);

    // Writes the document as a .docx package (whatever the file name's
    // extension: the engine writes Office Open XML only, and opens files by
    // their content).
    void SaveAs(const std::string& path);

private:
    // An embedded chunk read at open, kept for the life of the document.
    struct Chunk {
        std::unique_ptr<DocxPackage> package;
        pugi::xml_document document;
        pugi::xml_document stylesDoc;
        StyleSheet styles;
        EmbeddedChunk view;
    };

    DocModel() = default;
    void Parse(const std::string& displayPath, const OfficeConverter* converter);
    const EmbeddedChunk* ResolveChunk(const pugi::xml_node& altChunk);
    std::string ConvertChunk(const std::string& bytes) const;
    void Rebuild();
    // The paragraph and offset (units from its start, before its mark) where
    // text typed at pos goes; raises for a row-end mark.
    std::pair<int, std::int64_t> InsertionPoint(std::int64_t pos) const;
    // The w:p and the offset in its text where an edit at pos goes.
    std::pair<pugi::xml_node, std::int64_t> EditPoint(std::int64_t pos) const;
    pugi::xml_node EnsurePPr(pugi::xml_node p);
    // Whether a paragraph of the main part names the style id, which the
    // style sheet does not define. One pass over the story per generation.
    bool ParagraphsNameStyle(const std::string& id) const;
    pugi::xml_node StylesRoot();
    void WriteStyleDefinition(int style);

    std::unique_ptr<DocxPackage> package_;
    pugi::xml_document document_;
    pugi::xml_document stylesDoc_;
    pugi::xml_document numberingDoc_;
    pugi::xml_node body_;
    StyleSheet styles_;
    Numbering numbering_;
    Story story_;
    std::vector<std::string> listStrings_;
    bool listStringsReady_ = false;
    bool readOnly_ = false;
    bool closed_ = false;
    bool stylesChanged_ = false;
    bool stylesCreated_ = false;
    std::uint64_t generation_ = 0;
    mutable std::unordered_set<std::string> undefinedStyleIds_;
    mutable std::uint64_t undefinedStyleIdsGeneration_ = ~std::uint64_t{0};
    std::string displayPath_;
    const OfficeConverter* converter_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Chunk>> chunks_; // by relationship id; null: unreadable
    ChunkResolver chunkResolver_ = [this](const pugi::xml_node& altChunk) { return ResolveChunk(altChunk); };
};

} // namespace zantoro::wordproc
