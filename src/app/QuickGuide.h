#pragma once

#include <QString>

namespace zantoro {

// The log's text before the first run.
QString QuickGuideText();
// The "?" boxes next to the chunk-size and concurrency combos.
QString BatchHelpText();
QString ThreadHelpText();

} // namespace zantoro
