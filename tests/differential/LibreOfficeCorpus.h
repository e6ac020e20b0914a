#pragma once

// A corpus of documents written by a test, rendered by the engine and by
// LibreOffice in the same plain form, and compared. Each document becomes a
// list of lines: every paragraph of the story in order (table cells row by
// row, a merge continuation or a grid position a row leaves out as the empty
// cell it is) as its list label, a blank and its text. A line break, a page
// break and a column break end a line, as LibreOffice's text export writes
// them.
// LibreOffice runs once over the whole corpus, with a throwaway profile.

#include "support/support_DocxBuilder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zantoro::test::differential {

using Lines = std::vector<std::string>;

// Stands for the line one side has and the other lacks.
inline constexpr const char* kNoLine = "<no line>";

// A difference LibreOffice is known to get wrong (or to show otherwise than
// Word): at document's line, the engine writes `engine` and LibreOffice
// writes `libreOffice`, for `reason`.
struct KnownDifference {
    std::string document;
    std::string engine;
    std::string libreOffice;
    std::string reason;
};

class Corpus {
public:
    explicit Corpus(std::filesystem::path folder);

    // Saves a document into the corpus folder under fileName (e.g. "lists.docx").
    void Add(const std::string& fileName, const DocxBuilder& builder);
    // A document written by other means (a hand-made package).
    void AddWritten(const std::string& fileName);
    const std::vector<std::string>& Files() const { return files_; }
    std::filesystem::path PathOf(const std::string& fileName) const { return folder_ / fileName; }

    // One LibreOffice run over every document: its rendering per file name.
    // Empty, with error set, when LibreOffice is missing or wrote nothing
    // for one of them.
    std::map<std::string, Lines> RenderWithLibreOffice(std::string& error) const;
    // The engine's rendering of one document, from its story.
    Lines RenderWithEngine(const std::string& fileName) const;

private:
    std::filesystem::path folder_;
    std::vector<std::string> files_;
};

// Every difference between the engine's and LibreOffice's renderings that is
// not a known one, and every known one that no longer occurs (so the list
// stays true), as readable lines; empty when they agree.
std::vector<std::string> Compare(const std::string& document, const Lines& engine, const Lines& libreOffice,
                                 const std::vector<KnownDifference>& known);

} // namespace zantoro::test::differential
