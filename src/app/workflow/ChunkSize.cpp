#include "app/workflow/ChunkSize.h"

#include <cmath>

namespace zantoro {

int RecommendedChunkBytes(int contextK)
{
    constexpr double kMinBytes = 10240;
    constexpr double kMaxBytes = 512000;
    // The token count passes through single precision on purpose: the chunk
    // sizes users already have settings for were computed that way.
    const double tokens = static_cast<double>(static_cast<float>(static_cast<long long>(contextK) * 1024));
    const double bytes = (tokens * 0.75 - 500) / 1.15 * 2.5;
    // The default floating-point environment rounds ties to even.
    const double rounded = std::nearbyint(bytes);
    if (!(rounded >= kMinBytes))
        return static_cast<int>(kMinBytes);
    if (rounded > kMaxBytes)
        return static_cast<int>(kMaxBytes);
    return static_cast<int>(rounded);
}

} // namespace zantoro
