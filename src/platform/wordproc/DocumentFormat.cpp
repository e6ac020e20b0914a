#include "platform/wordproc/DocumentFormat.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zantoro::wordproc {

namespace {

// Markers are ASCII, so the first few kilobytes are enough, read as ASCII
// whatever the encoding: a UTF-16 text keeps its ASCII characters and
// loses the rest.
constexpr std::size_t kProbeBytes = 4096;

std::string AsciiProbe(std::string_view bytes)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t start = 0;
    int step = 1;
    int low = 0; // the byte of a UTF-16 unit that holds its ASCII part
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        start = 3;
    } else if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        start = 2, step = 2, low = 0;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        start = 2, step = 2, low = 1;
    }
    std::string out;
    for (std::size_t i = start; i + static_cast<std::size_t>(step) <= bytes.size() && out.size() < kProbeBytes;
         i += static_cast<std::size_t>(step)) {
        unsigned char c = byte(i + static_cast<std::size_t>(low));
        if (step == 2 && byte(i + static_cast<std::size_t>(1 - low)) != 0)
            c = 0x80;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto first = out.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : out.substr(first);
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The name of the first element after an XML or HTML prolog (declarations,
// processing instructions, comments, a document type), lower-cased.
std::string FirstElementName(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        i = s.find('<', i);
        if (i == std::string_view::npos)
            return {};
        if (s.compare(i, 4, "<!--") == 0) {
            const auto end = s.find("-->", i + 4);
            if (end == std::string_view::npos)
                return {};
            i = end + 3;
        } else if (s.compare(i, 2, "<?") == 0 || s.compare(i, 2, "<!") == 0) {
            const auto end = s.find('>', i + 2);
            if (end == std::string_view::npos)
                return {};
            i = end + 1;
        } else {
            std::size_t j = i + 1;
            while (j < s.size() && !std::strchr(" \t\r\n/>", s[j]))
                ++j;
            return std::string(s.substr(i + 1, j - i - 1));
        }
    }
    return {};
}

std::string LocalPart(const std::string& qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

} // namespace

DocumentFormat DetectDocumentFormat(std::string_view bytes)
{
    if (bytes.size() >= 4 && (bytes.compare(0, 4, "PK\x03\x04") == 0 || bytes.compare(0, 4, "PK\x05\x06") == 0))
        return DocumentFormat::Package;
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0)
        return DocumentFormat::Ole;
    const std::string probe = AsciiProbe(bytes);
    if (StartsWith(probe, "{\\rtf"))
        return DocumentFormat::Rtf;
    if (StartsWith(probe, "<")) {
        const std::string root = FirstElementName(probe);
        if (LocalPart(root) == "worddocument" &&
            probe.find("http://schemas.microsoft.com/office/word/2003/wordml") != std::string::npos)
            return DocumentFormat::WordXml2003;
        if (root == "html" || probe.find("<!doctype html") != std::string::npos)
            return DocumentFormat::Html;
        return DocumentFormat::Unknown;
    }
    // A MIME message: header lines up to the first empty line, one of them
    // declaring a multipart/related body.
    const auto headerEnd = std::min(probe.find("\n\n"), probe.find("\r\n\r\n"));
    const std::string header = probe.substr(0, headerEnd);
    if ((StartsWith(header, "mime-version:") || header.find("\nmime-version:") != std::string::npos) &&
        header.find("multipart/related") != std::string::npos)
        return DocumentFormat::Mhtml;
    return DocumentFormat::Unknown;
}

} // namespace zantoro::wordproc
