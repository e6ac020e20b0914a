#pragma once

// Sources of documents that LibreOffice writes, made by the tests
// themselves: flat ODT, HTML and RTF, each turned into .docx and .doc by
// LibreOffice, and python-docx documents that LibreOffice round-trips
// through ODT. Together they hold what users' documents hold: headings,
// body text with breaks, tabs and hyphens, lists, notes and fields, plain,
// merged and nested tables, headings inside tables.

#include <string>
#include <vector>

namespace zantoro::test {

struct SourceDocument {
    std::string name;      // file name without extension, unique in the corpus
    std::string extension; // "fodt", "html" or "rtf"
    std::string content;   // the file's bytes
};

std::vector<SourceDocument> LibreOfficeSources();

// A python-docx program that writes its documents, named as listed, into
// the folder given as its first argument.
std::string PythonDocxProgram();
inline const std::vector<std::string> kPythonDocxNames = {"pyBasics", "pyNested", "pyMerged", "pyHeadingInTable"};

// RTF text: every character beyond ASCII as a \uN? control word.
std::string RtfEscape(const std::string& utf8);

} // namespace zantoro::test
