#pragma once

namespace zantoro {

// Loads and initialises the TLS and transfer libraries the chat client uses,
// so the first request of a run does not pay for it. Throws on failure.
void PreloadTlsLibraries();

} // namespace zantoro
