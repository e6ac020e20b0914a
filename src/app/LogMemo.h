#pragma once

#include "store/logger.h"

#include <QPlainTextEdit>

namespace zantoro {

// The main window's log: a read-only plain-text memo that receives the
// application log's lines. Lines are always shown as plain text.
class TLogMemo : public QPlainTextEdit, public ILogTarget {
    Q_OBJECT
public:
    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    void AppendLine(const std::string& line) override;
    // The memo's lines, UTF-8, in order.
    std::vector<std::string> Lines() const;

private:
    bool followPending_ = false; // a scroll to the end is queued
};

} // namespace zantoro
