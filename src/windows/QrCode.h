#pragma once

#include <QImage>

#include <string>

namespace zantoro::windows {

// The QR code of a text (error correction level M, the smallest version that
// holds it), dark modules on white with the standard quiet zone of four
// modules, each module scale x scale pixels. A null image when the text is
// empty or too long for a QR code.
QImage QrCodeImage(const std::string& text, int scale);

} // namespace zantoro::windows
