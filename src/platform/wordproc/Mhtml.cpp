/*
 * Extracts the HTML page from a MIME multipart message. MhtmlPage reads the top headers for the
 * boundary, then walks from delimiter to delimiter and reads each part's own headers with the same
 * ReadHeaders. The first text/html part is decoded according to its transfer encoding and
 * returned, with a charset declaration put in front if needed. The scanning works on views into
 * the caller's message, and text is copied only for header values and the finished page.
 */
#include "platform/wordproc/Mhtml.h"

#include <algorithm>
#include <vector>

namespace zantoro::wordproc {

namespace {

// One header field, with its continuation lines already joined into the value.
struct Header {
    std::string name; // lower case
    std::string value;
};

// Changes ASCII letters only and keeps the length, so an offset found in the lowered text is valid
// in the original. Parameter depends on that.
std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// The carriage return is trimmed at the end too, so an empty line in a CRLF message comes out
// empty.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The header lines at the start of text (continuation lines joined) and the
// offset of the body behind the empty line that ends them.
std::vector<Header> ReadHeaders(std::string_view text, std::size_t& bodyStart)
{
    std::vector<Header> headers;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        const std::string_view line = TrimBlanks(text.substr(pos, eol - pos));
        // Looks at the raw text because trimming has already removed the leading blank from line.
        // A line of blanks alone is therefore a continuation and does not end the headers.
        const bool continuation = pos < text.size() && (text[pos] == ' ' || text[pos] == '\t');
        pos = std::min(eol + 1, text.size());
        if (line.empty() && !continuation)
            break;
        if (continuation && !headers.empty()) {
            headers.back().value += ' ';
            headers.back().value += line;
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        headers.push_back({Lower(TrimBlanks(line.substr(0, colon))), std::string(TrimBlanks(line.substr(colon + 1)))});
    }
    // Equals text.size() when no empty line was found, which leaves an empty body.
    bodyStart = pos;
    return headers;
}

// The first header of that name wins. The name must be given in lower case, as ReadHeaders stores
// it.
std::string HeaderValue(const std::vector<Header>& headers, std::string_view name)
{
    for (const auto& h : headers)
        if (h.name == name)
            return h.value;
    return {};
}

// A parameter of a header value such as `multipart/related; boundary="x"`.
std::string Parameter(const std::string& value, std::string_view name)
{
    // Names are searched in the lowered copy, but the value is cut from the original, because a
    // boundary is case-sensitive.
    const std::string lower = Lower(value);
    std::size_t pos = 0;
    while ((pos = lower.find(';', pos)) != std::string::npos) {
        // Stepping past the semicolon guarantees progress when the name does not match and the
        // loop goes on.
        ++pos;
        const auto eq = lower.find('=', pos);
        if (eq == std::string::npos)
            return {};
        if (TrimBlanks(std::string_view(lower).substr(pos, eq - pos)) != name)
            continue;
        std::string_view v = TrimBlanks(std::string_view(value).substr(eq + 1));
        if (!v.empty() && v.front() == '"') {
            // For "x" in quotes the closing quote is at 2, so one character is taken. Without a
            // closing quote the rest of the value is used.
            const auto close = v.find('"', 1);
            return std::string(v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        }
        return std::string(v.substr(0, v.find(';')));
    }
    return {};
}

// Returns -1 for a character that is not a hex digit, which the decoder uses as its test.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Turns =E4 into the byte 14 * 16 + 4 = 228 and removes soft line breaks, in either line ending.
// An equals sign that starts neither is kept as text.
std::string DecodeQuotedPrintable(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '=') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\n') { // soft line break
            i += 1;
        } else if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
        } else if (i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += '=';
        }
    }
    return out;
}

// Collects 6 bits per character and emits a byte whenever 8 are there. For "TW" the values 19 and
// 22 make 1238 in 12 bits; shifted right by 4 that is 77, the letter M, and 4 bits wait for the
// next character.
std::string DecodeBase64(std::string_view s)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : s) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        // Skips line breaks and anything else outside the alphabet. Padding has already ended the
        // loop, and leftover bits are dropped.
        if (v < 0)
            continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace

std::optional<std::string> MhtmlPage(std::string_view message)
{
    std::size_t bodyStart = 0;
    const auto top = ReadHeaders(message, bodyStart);
    const std::string boundary = Parameter(HeaderValue(top, "content-type"), "boundary");
    if (boundary.empty())
        return std::nullopt;
    const std::string delimiter = "--" + boundary;
    // The search starts behind the top headers, so only the body is looked at.
    std::size_t pos = message.find(delimiter, bodyStart);
    while (pos != std::string_view::npos) {
        std::size_t partStart = pos + delimiter.size();
        if (message.compare(partStart, 2, "--") == 0)
            break; // the closing delimiter
        partStart = message.find('\n', partStart);
        if (partStart == std::string_view::npos)
            break;
        ++partStart;
        // A delimiter ends a part only at the start of a line. In a message cut off before the
        // next delimiter, the part runs to the end.
        std::size_t next = message.find("\n" + delimiter, partStart);
        const std::string_view part =
            message.substr(partStart, next == std::string_view::npos ? std::string_view::npos : next - partStart);
        std::size_t contentStart = 0;
        const auto headers = ReadHeaders(part, contentStart);
        const std::string type = HeaderValue(headers, "content-type");
        if (Lower(type).rfind("text/html", 0) == 0) {
            std::string_view content = part.substr(contentStart);
            // The line break before a delimiter belongs to the delimiter. The search took the line
            // feed, and this takes the carriage return of a CRLF pair.
            if (!content.empty() && content.back() == '\r')
                content.remove_suffix(1);
            const std::string encoding = Lower(TrimBlanks(HeaderValue(headers, "content-transfer-encoding")));
            // Other encodings, such as 7bit and 8bit, leave the bytes as they are.
            std::string page = encoding == "quoted-printable" ? DecodeQuotedPrintable(content)
                               : encoding == "base64"         ? DecodeBase64(content)
                                                              : std::string(content);
            std::string charset = Parameter(type, "charset");
            // Only a name goes into the page, never markup.
            std::erase_if(charset, [](char c) {
                return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.' || c == ':');
            });
            // Only the first 4096 bytes are searched, and any mention of charset there counts as
            // the page's own declaration.
            if (!charset.empty() && Lower(std::string_view(page).substr(0, 4096)).find("charset") == std::string::npos)
                page = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">" + page;
            return page;
        }
        // Moves past the line feed so that pos is again at the start of a delimiter, as the loop
        // expects.
        pos = next == std::string_view::npos ? next : next + 1;
    }
    return std::nullopt;
}

} // namespace zantoro::wordproc
