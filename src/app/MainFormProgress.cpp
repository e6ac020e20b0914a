#include "app/MainForm.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/RunFormat.h"
#include "platform/core/MainThread.h"

#include <algorithm>

namespace zantoro {

namespace {

// Orange: red 0xFF, green 0x80, blue 0x00.
const QColor kFailedColor(0xFF, 0x80, 0x00);

} // namespace

void TForm1::ShowChapterStatus(const std::string& text, int index, int count)
{
    StatusChapter = text;
    SetPanelText(3, QStringLiteral("章节: ") + QString::fromStdString(text));
    if (count > 0)
        SetPanelText(4, QStringLiteral("段落: %1/%2").arg(index).arg(count));
    else
        SetPanelText(4, QStringLiteral("段落: 0/0"));
    // Called for every paragraph: the panels are measured once per event
    // pass, before the window paints them, and the window repaints at a
    // screen's rate, not once per paragraph.
    if (!StatusLayoutQueued) {
        StatusLayoutQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                StatusLayoutQueued = false;
                LayoutStatusPanels();
            },
            Qt::QueuedConnection);
    }
    mainthread::ProcessEventsPaced();
}

void TForm1::SetFileProgress(int finished, int count)
{
    FileIndex = finished;
    FileCount = count;
    UpdateFileProgress();
}

void TForm1::ShowDocumentName(const std::string& name)
{
    CurrentDocName = name;
    SetPanelText(0, QStringLiteral("文档: ") + QString::fromStdString(name));
}

void TForm1::UpdateFileProgress()
{
    const int percent = FileCount > 0 ? std::min(100, PercentHalfEven(FileIndex, FileCount)) : 0;
    pbFileProgress->SetPosition(percent);
    pbFileProgress->SetBarText(QStringLiteral("%1/%2").arg(FileIndex).arg(FileCount));
}

void TForm1::UpdateChapterProgress()
{
    const int percent = ChapterCount > 0 ? std::min(100, PercentHalfEven(ChapterIndex, ChapterCount)) : 0;
    pbChapterProgress->SetPosition(percent);
    pbChapterProgress->SetBarText(QStringLiteral("%1/%2").arg(ChapterIndex).arg(ChapterCount));
}

void TForm1::UpdateAiProgress(int ok, int failed, int cancelled, int total)
{
    const int settled = ok + failed + cancelled;
    const int percent = total > 0 ? PercentHalfEven(settled, total) : 0;
    pbThreadProgress->SetPosition(percent);
    // Orange marks a failure only: a task an abort cancelled did not fail.
    pbThreadProgress->SetBarColor(failed > 0 ? kFailedColor : TProgressBarWithText::DefaultBarColor());
    if (failed == 0 && cancelled == 0) {
        pbThreadProgress->SetBarText(QStringLiteral("%1/%2").arg(settled).arg(total));
        return;
    }
    QString text = QStringLiteral("成功%1").arg(ok);
    if (failed > 0)
        text += QStringLiteral("·失败%1").arg(failed);
    if (cancelled > 0)
        text += QStringLiteral("·取消%1").arg(cancelled);
    pbThreadProgress->SetBarText(text + QStringLiteral("/%1").arg(total));
}

} // namespace zantoro
