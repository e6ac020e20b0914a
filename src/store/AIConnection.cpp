/*
 * Describes the AI services a connection can use and implements the connection record itself. The
 * provider tables are parallel arrays: one provider index picks the code, display name, address,
 * model, limits and help text, so their entries must stay in the same order as the enum. A
 * connection gets its identity and times when constructed, takes its settings from another through
 * Assign, and takes a provider's presets through ApplyProviderDefaults.
 */
#include "store/AIConnection.h"

#include <QUuid>

#include <cctype>

namespace zantoro {

namespace {

// ProviderToStr writes these codes and StrToProvider reads them back. If a spelling changes, text
// holding the old one is read as apCustom.
const TProviderTexts kProviderCodes = {"Zevur",     "ZhiPu",       "OpenRouter", "DeepSeek", "Moonshot",
                                       "DashScope", "SiliconFlow", "Qianfan",    "OpenAI",   "Custom"};

bool EqualsAsciiNoCase(const std::string& a, const char* b)
{
    const std::string bs = b;
    if (a.size() != bs.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The unsigned casts matter: std::isalpha and std::tolower are undefined for negative char
        // values, which UTF-8 bytes can be. Bytes from 128 up have to match exactly.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(bs[i]);
        if (ca == cb)
            continue;
        if (ca < 128 && cb < 128 && std::isalpha(ca) && std::tolower(ca) == std::tolower(cb))
            continue;
        return false;
    }
    return true;
}

} // namespace

const TProviderTexts ProviderDisplayNames = {"Zevur(爱思)",      "智谱（BigModel）",    "OpenRouter", "DeepSeek",
                                             "月之暗面（Kimi）", "阿里通义千问",        "硅基流动",   "百度千帆",
                                             "OpenAI",           "自定义OpenAI兼容服务"};

const TProviderTexts ProviderDefaultUrls = {
    "https://api.zevur.com/v1",      "https://open.bigmodel.cn/api/paas/v4",
    "https://openrouter.ai/api/v1",  "https://api.deepseek.com",
    "https://api.moonshot.cn/v1",    "https://dashscope.aliyuncs.com/compatible-mode/v1",
    "https://api.siliconflow.cn/v1", "https://qianfan.baidubce.com/v2",
    "https://api.openai.com/v1",     ""};

const TProviderTexts ProviderDefaultModels = {
    "zevur-2.5-flash", "GLM-4.5-Flash", "", "deepseek-chat", "moonshot-v1-8k", "qwen-plus", "", "", "gpt-4o", ""};

const TProviderInts ProviderDefaultContextK = {512, 128, 128, 64, 128, 128, 64, 128, 128, 128};

const TProviderInts ProviderDefaultRpm = {10, 0, 0, 60, 0, 0, 0, 0, 0, 0};

const TProviderTexts ProviderHelpTexts = {"访问 https://www.zevur.com 注册申请API密钥（API Key）。",
                                          "访问 https://open.bigmodel.cn 注册申请API密钥（API Key）。",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          ""};

std::string ProviderToStr(TAIProvider p)
{
    const int i = ProviderIndex(p);
    // Catches an enum value cast from a number outside the tables, which would otherwise index
    // past their end.
    if (i < 0 || i >= kProviderCount)
        return kProviderCodes[ProviderIndex(TAIProvider::apCustom)];
    return kProviderCodes[static_cast<std::size_t>(i)];
}

// Ignores ASCII case, so "deepseek" finds "DeepSeek". Unknown or empty text is no error and gives
// apCustom.
TAIProvider StrToProvider(const std::string& s)
{
    for (int i = 0; i < kProviderCount; ++i) {
        if (EqualsAsciiNoCase(s, kProviderCodes[static_cast<std::size_t>(i)]))
            return static_cast<TAIProvider>(i);
    }
    return TAIProvider::apCustom;
}

std::string NewConnectionId()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString();
}

// UpdatedAt copies CreatedAt, so a new connection shows two equal times. This relies on CreatedAt
// being declared first in the class.
TAIConnection::TAIConnection()
    : Id(NewConnectionId()), CreatedAt(std::chrono::system_clock::now()), UpdatedAt(CreatedAt)
{
}

// The copy keeps the fresh Id and times from its own constructor, because Assign does not carry
// them over. It is never the default, whatever the source was.
std::unique_ptr<TAIConnection> TAIConnection::Clone() const
{
    auto copy = std::make_unique<TAIConnection>();
    copy->Assign(this);
    copy->IsDefault = false;
    return copy;
}

// Copies the settings, the API key among them, but not Id, IsDefault or the two times, so the
// target stays the same record. A null source or the object itself changes nothing.
void TAIConnection::Assign(const TAIConnection* source)
{
    if (!source || source == this)
        return;
    Name = source->Name;
    Provider = source->Provider;
    ApiUrl = source->ApiUrl;
    ApiKey = source->ApiKey;
    ModelName = source->ModelName;
    ContextLength = source->ContextLength;
    Rpm = source->Rpm;
    Description = source->Description;
    SortOrder = source->SortOrder;
}

// Overwrites the address and both limits, including values the user typed. Index 3, for instance,
// sets model deepseek-chat, ContextLength 64 and Rpm 60. Provider has to be a valid table index.
void TAIConnection::ApplyProviderDefaults()
{
    const auto i = static_cast<std::size_t>(ProviderIndex(Provider));
    ApiUrl = ProviderDefaultUrls[i];
    // A provider without a preset model leaves the current ModelName standing.
    if (*ProviderDefaultModels[i] != '\0')
        ModelName = ProviderDefaultModels[i];
    ContextLength = ProviderDefaultContextK[i];
    Rpm = ProviderDefaultRpm[i];
}

} // namespace zantoro
