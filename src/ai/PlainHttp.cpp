#include "ai/PlainHttp.h"

#include "platform/core/Ascii.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>

namespace zantoro {

namespace {

constexpr std::string_view kScheme = "http://";

// The host of an http:// address: without user information, port and
// the brackets of an IPv6 literal; lower case.
std::string HostOf(const std::string& url)
{
    std::string rest = AsciiLower(TrimText(url)).substr(kScheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        return close == std::string::npos ? rest.substr(1) : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

bool IsLocalIpv4(const std::array<std::uint8_t, 4>& a)
{
    return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 169 && a[1] == 254);
}

bool IsLocalAddress(const std::string& host)
{
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, host.c_str(), v4.data()) == 1)
        return IsLocalIpv4(v4);
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, host.c_str(), v6.data()) != 1)
        return false;
    bool loopback = v6[15] == 1;
    for (std::size_t i = 0; i < 15; ++i)
        loopback = loopback && v6[i] == 0;
    bool mapped = v6[10] == 0xFF && v6[11] == 0xFF;
    for (std::size_t i = 0; i < 10; ++i)
        mapped = mapped && v6[i] == 0;
    if (mapped)
        return IsLocalIpv4({v6[12], v6[13], v6[14], v6[15]});
    const bool uniqueLocal = (v6[0] & 0xFE) == 0xFC;
    const bool linkLocal = v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80;
    return loopback || uniqueLocal || linkLocal;
}

} // namespace

bool SendsKeyInClear(const std::string& url)
{
    if (AsciiLower(TrimText(url)).rfind(kScheme, 0) != 0)
        return false;
    const std::string host = HostOf(url);
    if (host == "localhost" || (host.size() > 10 && host.ends_with(".localhost")))
        return false;
    return !IsLocalAddress(host);
}

std::string PlainHttpWarning(const std::string& url)
{
    if (!SendsKeyInClear(url))
        return "";
    return "注意：该API地址使用未加密的 http:// 连接到本机和局域网以外的服务器，API密钥和文档内容将以明文在网络上传输。"
           "建议改用 https:// 地址。";
}

} // namespace zantoro
