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
    if (!isVisible() && pending_.isEmpty()) {
        // A hidden memo scrolls nothing; it shows its end when first shown.
        appendPlainText(text);
        return;
    }
    // A shown memo gathers its lines until the window next answers, which is
    // also when it would first paint them, and then takes them in with one
    // edit: each line inserted on its own is laid out (shaped) at once, while
    // blocks inserted together are laid out only when they come into view.
    // A memo that follows its end then scrolls once instead of copying its
    // window's image for every line.
    if (!flushQueued_) {
        QScrollBar* bar = verticalScrollBar();
        follow_ = bar->value() == bar->maximum();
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
    if (follow_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
