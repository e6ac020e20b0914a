#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace zantoro {

// The services with a preset, in the order the connection window lists them.
enum class TAIProvider {
    apZevur,
    apZhiPu,
    apOpenRouter,
    apDeepSeek,
    apMoonshot,
    apDashScope,
    apSiliconFlow,
    apQianfan,
    apOpenAI,
    apCustom,
};

inline constexpr int kProviderCount = 10;

using TProviderTexts = std::array<const char*, kProviderCount>;
using TProviderInts = std::array<int, kProviderCount>;

// Presets indexed by ProviderIndex(p). Empty text where a provider has none.
extern const TProviderTexts ProviderDisplayNames;
extern const TProviderTexts ProviderDefaultUrls;
extern const TProviderTexts ProviderDefaultModels;
extern const TProviderInts ProviderDefaultContextK;
extern const TProviderInts ProviderDefaultRpm;
extern const TProviderTexts ProviderHelpTexts;

constexpr int ProviderIndex(TAIProvider p)
{
    return static_cast<int>(p);
}

// The code stored in the database ("DeepSeek", "Custom", ...).
std::string ProviderToStr(TAIProvider p);
// The provider whose code matches s, ASCII case-insensitively; apCustom when
// none does.
TAIProvider StrToProvider(const std::string& s);

// A GUID as text in braces, 38 characters, upper-case hexadecimal.
std::string NewConnectionId();

// One AI service connection. ApiKey is clear text in memory only; it is never
// logged and the store keeps it protected at rest.
class TAIConnection {
public:
    using TDateTime = std::chrono::system_clock::time_point;

    TAIConnection();

    // A copy owned by the caller with a new Id, the fields Assign copies, and
    // IsDefault false.
    std::unique_ptr<TAIConnection> Clone() const;
    // Copies Name, Provider, ApiUrl, ApiKey, ModelName, ContextLength, Rpm,
    // Description and SortOrder; nullptr changes nothing.
    void Assign(const TAIConnection* source);
    // URL, model (when the preset has one), context length and rpm of the
    // current Provider.
    void ApplyProviderDefaults();

    std::string Id;
    std::string Name;
    TAIProvider Provider = TAIProvider::apCustom;
    std::string ApiUrl;
    std::string ApiKey;
    std::string ModelName;
    int ContextLength = 128;
    int Rpm = 0;
    int TaskTextLimit = 0;
    std::string Description;
    bool IsDefault = false;
    int SortOrder = 0;
    TDateTime CreatedAt;
    TDateTime UpdatedAt;
};

} // namespace zantoro
