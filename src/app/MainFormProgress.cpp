/*
 * Turns the run's counters into what the window shows: the percentages, captions and colours of
 * the progress bars, and the chapter and paragraph panels. The file and chapter methods read
 * members of the form, so the caller changes the counters first and calls them afterwards; the
 * others take their numbers as arguments. A total of zero gives an empty bar, not a division by
 * zero.
 */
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
    LayoutStatusPanels();
    // Called for every paragraph: the window repaints at a screen's rate,
    // not once per paragraph.
    mainthread::ProcessEventsPaced();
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

void TForm1::UpdateAiProgress(int ok, int failed, int total)
{
    // Failed calls count as finished, so they move the bar on too: 7 ok and 1 failed of 16 make 8
    // of 16, or 50 percent. The first operand is widened so that the sum is not formed in int.
    const int percent = total > 0 ? PercentHalfEven(static_cast<long long>(ok) + failed, total) : 0;
    pbThreadProgress->SetPosition(percent);
    if (failed > 0) {
        pbThreadProgress->SetBarColor(kFailedColor);
        pbThreadProgress->SetBarText(QStringLiteral("成功%1·失败%2/%3").arg(ok).arg(failed).arg(total));
    } else {
        pbThreadProgress->SetBarColor(TProgressBarWithText::DefaultBarColor());
        pbThreadProgress->SetBarText(QStringLiteral("%1/%2").arg(ok + failed).arg(total));
    }
}

} // namespace zantoro
