#pragma once

#include <pugixml.hpp>

#include <stdexcept>
#include <string>

namespace zantoro::wordproc {

// Why an XML part cannot be read, in Chinese, naming the part.
class XmlPartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns the bytes of an XML part into UTF-8 in place, so that it is parsed
// as UTF-8 whatever it was written in. The encoding is told by a byte-order
// mark (UTF-8, UTF-16, UTF-32), else by the first character of a UTF-16 part
// without one, else by the XML declaration (UTF-8 when it names none). A
// part in another encoding is converted by the system's converters.
// Raises XmlPartError when the encoding is one the system does not know or
// the bytes are not valid in it: a part is read as written or not at all,
// so no text is ever made up of replacement characters.
void DecodeXmlPart(std::string& bytes, const std::string& partName);

// The message for a part that does not parse, with the part's name and the
// byte offset where parsing stopped.
std::string XmlParseErrorText(const pugi::xml_parse_result& result, const std::string& partName);

} // namespace zantoro::wordproc
