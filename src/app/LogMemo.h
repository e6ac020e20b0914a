#pragma once

#include "store/logger.h"

#include <QPlainTextEdit>
#include <QStringList>

namespace zantoro {

// The main window's log: a read-only plain-text memo that receives the
// application log's lines. Lines are always shown as plain text.
class TLogMemo : public QPlainTextEdit, public ILogTarget {
    Q_OBJECT
public:
    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    void AppendLine(const std::string& line) override;
    // The memo's lines, UTF-8, in order, those still gathered included.
    std::vector<std::string> Lines();
    // Empties the memo, lines still gathered included.
    void ClearLines();

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Takes the gathered lines in, and follows the end if the view showed
    // it when the first of them came.
    void FlushPending();
    bool AtEnd() const;
    void ScrollToEnd();

    QStringList pending_;      // lines not yet in the document, in order
    bool flushQueued_ = false; // a FlushPending call is queued
    bool follow_ = false;      // the view showed the end when gathering began
    // Whether the view showed its end when it was last hidden. A hidden
    // memo's scroll range is not kept up to date, so while hidden this, not
    // the scroll bar, says whether the view follows the end; showing the
    // memo again then scrolls to the end once its range is known.
    bool followOnShow_ = true;
};

} // namespace zantoro
