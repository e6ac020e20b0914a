#pragma once

#include <string>

class QLabel;

namespace zantoro::windows {

// Shows the picture file in label, scaled to fit and keeping its proportions;
// a missing or unreadable file leaves the label empty. False then.
bool ShowPicture(QLabel& label, const std::string& file);
// Shows the QR code of text in label, as large as whole pixels per module
// allow; false (label empty) when text has no QR code.
bool ShowQrCode(QLabel& label, const std::string& text);

} // namespace zantoro::windows
