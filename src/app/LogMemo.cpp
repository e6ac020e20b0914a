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
    if (!isVisible()) {
        // A hidden memo scrolls nothing; it shows its end when first shown.
        appendPlainText(text);
        return;
    }
    // A shown memo that follows its end would scroll its window content by
    // one line per appended line, copying the window's image each time. The
    // line goes in at the end and the view follows once, when the window
    // next answers, which is also when it would first paint the new lines.
    QScrollBar* bar = verticalScrollBar();
    const bool follow = followPending_ || bar->value() == bar->maximum();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        end.insertBlock();
    end.insertText(text);
    if (follow && !followPending_) {
        followPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                followPending_ = false;
                verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            },
            Qt::QueuedConnection);
    }
}

std::vector<std::string> TLogMemo::Lines() const
{
    std::vector<std::string> lines;
    const QTextDocument* doc = document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines.push_back(b.text().toStdString());
    return lines;
}

} // namespace zantoro
