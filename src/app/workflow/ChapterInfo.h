#pragma once

#include "ai/LumetraTask.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zantoro {

// One chapter during a document's check. The record of CID c stands at index
// c - 1 of the document's chapter list.
class TChapterInfo {
public:
    virtual ~TChapterInfo() = default;

    int Cid = 0;
    std::string No;
    std::string Name;
    std::string NamePath;
    std::string CodeNamePath;
    // Every task whose chunk carries text of this chapter, split tasks and
    // their halves included; the document's task list owns them.
    std::vector<TLumetraTask*> Tasks;
    // The chapter's outcome for this run has been written.
    bool Finished = false;
    // The findings of this chapter's own tasks went into check_results in
    // the same transaction that marked it "checked".
    bool FindingsStored = false;
    // chapter_id of the chapter's row, -1 until looked up or when missing.
    std::int64_t ChapterId = -1;
    // The chapter's row said "checked" when the document's rows were read
    // for this run.
    bool CheckedBefore = false;
};

} // namespace zantoro
