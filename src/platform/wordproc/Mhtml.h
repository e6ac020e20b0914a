#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zantoro::wordproc {

// The web page of a single-file web page (MIME multipart/related, as Word
// saves "单个文件网页"): the first text/html part, its transfer encoding
// (quoted-printable, base64) undone. When the page itself names no
// character set, the one its part header names is declared at its start,
// so a reader of the page alone decodes it the same way. Pictures and
// other parts are left out. Nothing when the message holds no web page.
std::optional<std::string> MhtmlPage(std::string_view message);

} // namespace zantoro::wordproc
