/*
 * Recovers a finished workbook from a dead run's private folder, then lets RemoveStaleScratch
 * clear what belongs to the document. It relies on WriteResultWorkbook saving the file in that
 * folder under the recorded name and recording the path before the move.
 */
#include "app/workflow/Leftovers.h"

#include "app/workflow/DocumentRules.h"
#include "platform/core/ScratchBeside.h"
#include "store/logger.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace zantoro {

namespace fs = std::filesystem;

void ClearLeftoversOf(const std::string& docPath, const std::string& recordedWorkbook)
{
    const fs::path doc(docPath);
    const std::string folder = doc.parent_path().empty() ? std::string(".") : doc.parent_path().string();
    const std::string recordedName = fs::path(recordedWorkbook).filename().string();
    std::error_code ec;
    // Recovery applies only to a workbook recorded beside the document whose name is free;
    // symlink_status makes even a dangling link count as taken.
    const bool recordedMissing = !recordedWorkbook.empty() &&
                                 fs::path(recordedWorkbook).parent_path() == doc.parent_path() &&
                                 !fs::exists(fs::symlink_status(recordedWorkbook, ec));
    const int removed = RemoveStaleScratch(
        folder, [&](const std::string& name) { return IsWrittenForDocument(docPath, name); },
        [&](const std::string& scratchFolder, const ScratchName&) {
            if (!recordedMissing)
                return;
            const std::string finished = scratchFolder + "/" + recordedName;
            struct stat st {};
            // lstat does not follow links, so only a regular file is ever moved.
            if (::lstat(finished.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return;
            // A failed recovery is logged here and does not end the clearing.
            try {
                if (ScratchBeside::MoveToFreeName(finished, recordedWorkbook))
                    Log("已找回上次检查中断前写好的检查结果文件: " + recordedWorkbook);
            } catch (const std::exception& e) {
                Log("找回上次检查的检查结果文件失败: " + std::string(e.what()));
            }
        });
    if (removed > 0)
        Log("已清理上次检查中断时遗留的临时文件 " + std::to_string(removed) + " 个: " + doc.filename().string());
}

} // namespace zantoro
