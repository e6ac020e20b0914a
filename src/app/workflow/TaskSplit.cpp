#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/ProofreadPrompt.h"
#include "app/workflow/Utf8Cut.h"
#include "store/logger.h"

#include <algorithm>
#include <cstdio>

namespace zantoro {

namespace {

// Bodies below this size are not split: the halves would not fit the
// service any better than a chunk of the smallest limit.
constexpr std::size_t kMinSplitBody = 5120;
// Halves below this size carry too little text to be worth a request.
constexpr std::size_t kMinHalf = 100;
constexpr std::string_view kTagStart = "[@CID";

// 0-based index at which body is cut in two: the start of the last CID tag
// line in the first half (not the leading one), else the best break within it.
std::size_t SplitIndex(std::string_view body)
{
    const std::size_t half = body.size() / 2;
    // A tag at 0-based index q - 1 with 6 <= q <= half.
    const std::size_t tag = half >= 1 ? body.rfind(kTagStart, half - 1) : std::string_view::npos;
    if (tag != std::string_view::npos && tag >= 5)
        return tag;
    return static_cast<std::size_t>(FindBreakPos(body, static_cast<int>(half)));
}

std::string ShrinkLogLine(const std::string& id, int limitK)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", limitK);
    return "内容超长(任务 #" + id + ")！缩小至 " + buf + "KB 后拆分为 #" + id + "A + #" + id + "B 重试";
}

} // namespace

void TDocCheckState::RetryTooLongTasks()
{
    if (!pool_)
        return;
    // Halves appended during the pass are not visited in it.
    for (std::size_t idx = tasks_.size(); idx-- > 0;) {
        TLumetraTask* task = tasks_[idx].get();
        if (task->Status != tsFailed || !task->ContextTooLong || task->Split)
            continue;

        const std::size_t marker = task->Text.find(kPromptMarker);
        if (marker == std::string::npos) {
            task->ContextTooLong = false;
            continue;
        }
        const std::string_view text = task->Text;
        const std::string_view prefix = text.substr(0, marker + kPromptMarker.size());
        const std::string_view body = text.substr(prefix.size());
        if (body.size() < kMinSplitBody) {
            task->ContextTooLong = false;
            continue;
        }

        const std::size_t cut = SplitIndex(body);
        const std::string_view first = body.substr(0, cut);
        std::string second(body.substr(cut));
        if (first.size() < kMinHalf || second.size() < kMinHalf) {
            task->ContextTooLong = false;
            continue;
        }

        std::vector<std::string> firstIds = ExtractCids(first);
        std::vector<std::string> secondIds = ExtractCids(second);
        // A cut inside a chapter's text: the second half carries that
        // chapter's tag again, so its findings keep their chapter.
        if (second.rfind(kTagStart, 0) != 0 && !firstIds.empty()) {
            const std::string& last = firstIds.back();
            second = CidTagLine(last) + second;
            if (std::find(secondIds.begin(), secondIds.end(), last) == secondIds.end())
                secondIds.insert(secondIds.begin(), last);
        }

        chunkLimit_ = std::max(chunkLimit_ * 60 / 100, kMinChunkLimit);
        chunkShrunk_ = true;
        Log(ShrinkLogLine(task->Id, chunkLimit_ / 1024));

        task->Split = true;
        auto halfA = std::make_unique<TLumetraTask>();
        halfA->DocId = task->DocId;
        halfA->Text = std::string(prefix) + std::string(first);
        halfA->ChapterIds = std::move(firstIds);
        halfA->Id = task->Id + "A";
        auto halfB = std::make_unique<TLumetraTask>();
        halfB->DocId = task->DocId;
        halfB->Text = std::string(prefix) + second;
        halfB->ChapterIds = std::move(secondIds);
        halfB->Id = task->Id + "B";
        // task stays valid: Tasks holds owners, so growing it moves no task.
        QueueTask(std::move(halfA));
        QueueTask(std::move(halfB));
    }
}

} // namespace zantoro
