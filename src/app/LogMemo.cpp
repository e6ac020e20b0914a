#include "app/LogMemo.h"

#include <QScrollBar>
#include <QTextBlock>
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
    appendPlainText(QString::fromStdString(line));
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
