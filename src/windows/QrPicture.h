#pragma once

#include <string>

class QLabel;

namespace zantoro::windows {

// Shows the picture file in label, scaled to fit and keeping its proportions;
// a missing or unreadable file leaves the label empty. False then.
bool ShowPicture(QLabel& label, const std::string& file);

} // namespace zantoro::windows
