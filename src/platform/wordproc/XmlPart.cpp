#include "platform/wordproc/XmlPart.h"

#include "platform/core/Ascii.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zantoro::wordproc {

namespace {

// The offset of the first byte that is not part of a well-formed UTF-8
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF), or
// npos when there is none.
std::size_t InvalidUtf8Offset(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto continuation = [&](std::size_t k) { return (p[k] & 0xC0u) == 0x80u; };
    while (i < n) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        if constexpr (std::endian::native == std::endian::little) {
            // Runs of three-byte characters, the form of all CJK text:
            // E1-EC and EE-EF need nothing but two continuation bytes.
            std::uint32_t w = 0;
            while (i + 4 <= n && (std::memcpy(&w, p + i, 4), (w & 0xC0C0F0u) == 0x8080E0u) && p[i] != 0xE0 &&
                   p[i] != 0xED)
                i += 3;
            if (i >= n)
                break;
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
        } else if ((c & 0xF0u) == 0xE0u) {
            // Three bytes, the form of all CJK text: no overlong form
            // (E0 needs A0 and up), no surrogate (ED needs 9F and below).
            if (i + 3 > n || !continuation(i + 1) || !continuation(i + 2) || (c == 0xE0 && p[i + 1] < 0xA0) ||
                (c == 0xED && p[i + 1] > 0x9F))
                return i;
            i += 3;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 2 > n || !continuation(i + 1))
                return i;
            i += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // Four bytes up to U+10FFFF, no overlong form.
            if (i + 4 > n || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3) ||
                (c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] > 0x8F))
                return i;
            i += 4;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The encoding named by the XML declaration, empty when there is none.
std::string DeclaredEncoding(std::string_view s)
{
    if (StartsWith(s, "\xEF\xBB\xBF"))
        s.remove_prefix(3);
    if (!StartsWith(s, "<?xml"))
        return {};
    const std::string_view declaration = s.substr(0, s.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t i = at + 8;
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
                                      declaration[i] == '\n' || declaration[i] == '='))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i];
    const std::size_t end = declaration.find(quote, i + 1);
    if (end == std::string_view::npos)
        return {};
    return std::string(declaration.substr(i + 1, end - i - 1));
}

bool IsUtf8Name(const std::string& lower)
{
    return lower.empty() || lower == "utf-8" || lower == "utf8";
}

// A converter to UTF-8; iconv_open answers (iconv_t)-1 for an encoding it
// does not know.
struct IconvHandle {
    iconv_t handle;
    explicit IconvHandle(const char* from) : handle(iconv_open("UTF-8", from)) {}
    ~IconvHandle()
    {
        if (Valid())
            iconv_close(handle);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool Valid() const { return reinterpret_cast<std::intptr_t>(handle) != -1; }
};

// Converts bytes (from offset skip on) from the named encoding to UTF-8;
// strict: a byte sequence that is not valid in it fails the conversion.
void Convert(std::string& bytes, std::size_t skip, const char* from, const std::string& shownName,
             const std::string& partName)
{
    const IconvHandle cd(from);
    if (!cd.Valid())
        throw XmlPartError("文档部件 " + partName + " 使用了无法识别的字符编码“" + shownName + "”");
    std::string out;
    out.resize(bytes.size() - skip + bytes.size() / 2 + 16);
    char* in = bytes.data() + skip;
    std::size_t inLeft = bytes.size() - skip;
    char* dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd.handle, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        const auto offset = static_cast<std::size_t>(in - bytes.data());
        throw XmlPartError("文档部件 " + partName + " 的内容不是有效的“" + shownName + "”编码（第 " +
                           std::to_string(offset) + " 字节）");
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    bytes = std::move(out);
}

} // namespace

void DecodeXmlPart(std::string& bytes, const std::string& partName)
{
    const std::string_view s(bytes);
    if (StartsWith(s, std::string_view("\xFF\xFE\0\0", 4)))
        return Convert(bytes, 4, "UTF-32LE", "UTF-32", partName);
    if (StartsWith(s, std::string_view("\0\0\xFE\xFF", 4)))
        return Convert(bytes, 4, "UTF-32BE", "UTF-32", partName);
    if (StartsWith(s, "\xFF\xFE"))
        return Convert(bytes, 2, "UTF-16LE", "UTF-16", partName);
    if (StartsWith(s, "\xFE\xFF"))
        return Convert(bytes, 2, "UTF-16BE", "UTF-16", partName);
    if (StartsWith(s, std::string_view("<\0?\0", 4)))
        return Convert(bytes, 0, "UTF-16LE", "UTF-16", partName);
    if (StartsWith(s, std::string_view("\0<\0?", 4)))
        return Convert(bytes, 0, "UTF-16BE", "UTF-16", partName);

    const std::string declared = DeclaredEncoding(s);
    const std::string lower = AsciiLower(declared);
    // A part that names UTF-16 but is written in single bytes can only be
    // read as the UTF-8 its bytes are.
    if (IsUtf8Name(lower) || lower == "utf-16" || lower == "utf16") {
        const std::size_t bad = InvalidUtf8Offset(s);
        if (bad != std::string_view::npos)
            throw XmlPartError("文档部件 " + partName + " 的内容不是有效的 UTF-8 编码（第 " + std::to_string(bad) +
                               " 字节）");
        return;
    }
    // GB2312 and GBK as producers write them hold characters of the larger
    // sets; GB18030 reads all of them and is strict all the same.
    const bool gb = lower == "gb2312" || lower == "gbk" || lower == "gb18030" || lower == "cp936" ||
                    lower == "euc-cn" || lower == "x-gbk";
    Convert(bytes, 0, gb ? "GB18030" : declared.c_str(), declared, partName);
}

std::string XmlParseErrorText(const pugi::xml_parse_result& result, const std::string& partName)
{
    const char* why = "内容无法解析";
    switch (result.status) {
    case pugi::status_ok:
        why = "没有错误";
        break;
    case pugi::status_file_not_found:
        why = "找不到文件";
        break;
    case pugi::status_io_error:
        why = "读取时出错";
        break;
    case pugi::status_out_of_memory:
        why = "内存不足";
        break;
    case pugi::status_internal_error:
        why = "解析器内部错误";
        break;
    case pugi::status_unrecognized_tag:
        why = "无法识别的标记";
        break;
    case pugi::status_bad_pi:
        why = "XML 声明或处理指令有误";
        break;
    case pugi::status_bad_comment:
        why = "注释有误";
        break;
    case pugi::status_bad_cdata:
        why = "CDATA 段有误";
        break;
    case pugi::status_bad_doctype:
        why = "文档类型声明有误";
        break;
    case pugi::status_bad_pcdata:
        why = "文本内容有误";
        break;
    case pugi::status_bad_start_element:
        why = "开始标记有误";
        break;
    case pugi::status_bad_attribute:
        why = "元素属性有误";
        break;
    case pugi::status_bad_end_element:
        why = "结束标记有误";
        break;
    case pugi::status_end_element_mismatch:
        why = "开始标记与结束标记不匹配";
        break;
    case pugi::status_append_invalid_root:
        why = "无法在此处添加内容";
        break;
    case pugi::status_no_document_element:
        why = "没有根元素";
        break;
    }
    return "文档内容已损坏（" + partName + " 第 " + std::to_string(result.offset) + " 字节：" + why + "）";
}

} // namespace zantoro::wordproc
