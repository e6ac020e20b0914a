#pragma once

#include <string_view>

namespace zantoro::wordproc {

// What a file holds, told by its content as Word tells it: the extension
// says nothing (an RTF or web page saved as "报告.doc" is common).
enum class DocumentFormat {
    Package,     // a zip: an Office Open XML package
    Ole,         // an OLE compound file: Word 97-2003, or an encrypted package
    Rtf,         // rich text
    Html,        // a web page (HTML or XHTML)
    Mhtml,       // a single-file web page (MIME multipart/related)
    WordXml2003, // Word 2003 XML (one XML file, root w:wordDocument)
    Unknown,
};

DocumentFormat DetectDocumentFormat(std::string_view bytes);

} // namespace zantoro::wordproc
