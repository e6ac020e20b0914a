#pragma once

namespace zantoro::wordproc {

// Registers the built-in word processor's application object under the
// ProgID "KWPS.Application". Every creation gives a new application with no
// open documents.
void RegisterWordProcessor();

} // namespace zantoro::wordproc
