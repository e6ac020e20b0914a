#pragma once

#include <QString>

#include <memory>
#include <string>

class QWidget;

namespace zantoro {

class TSQLiteManager;

// Opens one database of the data folder at start. When it cannot be opened,
// an error box with caption says why; when another program holds the file,
// the box offers "重试" (open again) and "退出", and quit is set when the user
// chose to quit. Returns the instance, opened or failed.
std::unique_ptr<TSQLiteManager> OpenStartDatabase(QWidget* parent, const std::string& path, const QString& caption,
                                                  bool& quit);

} // namespace zantoro
