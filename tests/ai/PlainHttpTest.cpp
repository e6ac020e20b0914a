/*
 * Checks, URL by URL, when an API key would travel unencrypted: for plain http to a host beyond
 * the local machine and network. One table drives both SendsKeyInClear and PlainHttpWarning, so
 * the flag and the warning cannot disagree.
 */
#include "ai/PlainHttp.h"

#include <gtest/gtest.h>

namespace zantoro {
namespace {

TEST(PlainHttp, OnlyPlainHttpToAHostBeyondTheLocalNetworkSendsTheKeyInClear)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://api.example.com/v1", true},
        {" HTTP://Api.Example.com:8080/v1 ", true},
        {"http://8.8.8.8/v1", true},
        {"http://172.32.0.1/v1", true},
        {"http://[2001:db8::1]:8000/v1", true},
        {"http://user@evil.example/v1", true},
        {"http://localhost.example.com/v1", true},
        {"http://192.169.1.1/v1", true},
        {"https://api.example.com/v1", false},
        {"http://localhost:11434/v1", false},
        {"http://LOCALHOST/v1", false},
        {"http://ollama.localhost/v1", false},
        {"http://127.0.0.1:8000/v1", false},
        {"http://127.9.9.9/v1", false},
        {"http://[::1]:8000/v1", false},
        {"http://[::ffff:127.0.0.1]/v1", false},
        {"http://10.1.2.3/v1", false},
        {"http://172.16.0.1/v1", false},
        {"http://172.31.255.255/v1", false},
        {"http://192.168.1.20:8080/v1", false},
        {"http://169.254.1.1/v1", false},
        {"http://[fd12::1]/v1", false},
        {"http://[fe80::1]/v1", false},
        {"ftp://api.example.com", false},
        {"", false},
    };
    for (const auto& [url, clear] : cases) {
        EXPECT_EQ(SendsKeyInClear(url), clear) << url;
        EXPECT_EQ(PlainHttpWarning(url).empty(), !clear) << url;
    }
    EXPECT_NE(PlainHttpWarning("http://api.example.com").find("API密钥和文档内容将以明文在网络上传输"),
              std::string::npos);
}

} // namespace
} // namespace zantoro
