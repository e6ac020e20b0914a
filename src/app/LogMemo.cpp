#include "app/LogMemo.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zantoro {

TLogMemo::TLogMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Read-only, yet the keys that move through a text (Ctrl+End, Page Down)
    // still move the view.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

TLogMemo::~TLogMemo()
{
    // A log line written while the window goes away must not reach a dead memo.
    if (LogMemo() == this)
        SetLogMemo(nullptr);
}

void TLogMemo::AppendLine(const std::string& line)
{
    const QString text = QString::fromStdString(line);
    // The memo gathers its lines until the window next answers, which is
    // also when it would first paint them, and then takes them in with one
    // edit: each line inserted on its own is laid out (shaped) at once, while
    // blocks inserted together are laid out only when they come into view.
    // A memo that follows its end then scrolls once instead of copying its
    // window's image for every line.
    if (!flushQueued_) {
        follow_ = isVisible() ? AtEnd() : followOnShow_;
        flushQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { FlushPending(); }, Qt::QueuedConnection);
    }
    pending_.push_back(text);
}

void TLogMemo::FlushPending()
{
    flushQueued_ = false;
    if (pending_.isEmpty())
        return;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        end.insertBlock();
    end.insertText(pending_.join(QLatin1Char('\n')));
    pending_.clear();
    if (!follow_)
        return;
    if (isVisible())
        ScrollToEnd();
    else
        followOnShow_ = true;
}

bool TLogMemo::AtEnd() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}

void TLogMemo::ScrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TLogMemo::hideEvent(QHideEvent* event)
{
    // Lines still gathered were judged when the first of them came.
    followOnShow_ = flushQueued_ ? follow_ : AtEnd();
    QPlainTextEdit::hideEvent(event);
}

void TLogMemo::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (!followOnShow_)
        return;
    // The scroll range follows the lines added while hidden only once the
    // shown memo has been laid out, after this event.
    ScrollToEnd();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && followOnShow_)
                ScrollToEnd();
        },
        Qt::QueuedConnection);
}

void TLogMemo::ClearLines()
{
    pending_.clear();
    clear();
}

std::vector<std::string> TLogMemo::Lines()
{
    FlushPending();
    std::vector<std::string> lines;
    const QTextDocument* doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines.push_back(b.text().toStdString());
    return lines;
}

} // namespace zantoro
