#pragma once

namespace zantoro {

// The largest sensible chunk in bytes for a model whose context holds
// contextK thousand tokens, between 10240 and 512000 bytes.
int RecommendedChunkBytes(int contextK);

} // namespace zantoro
