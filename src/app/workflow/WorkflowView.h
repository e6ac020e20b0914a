#pragma once

#include <cstdint>
#include <string>

namespace zantoro {

// What the check workflow shows while it runs; the main window implements it
// with its status bar and progress grids. Every member runs on the main
// thread. The defaults do nothing, so a test needs to override only what it
// looks at.
class IWorkflowView {
public:
    virtual ~IWorkflowView() = default;

    // The chapter being read, at paragraph index of count (0 of 0 at start).
    virtual void ShowChapterStatus(const std::string& label, int index, int count) {}
    // One pass of pending window messages, so the window repaints and the
    // abort button can be pressed.
    virtual void ProcessMessages() {}
    // The chapter grid row of (docId, cid).
    virtual void UpdateChapterRow(std::int64_t docId, int cid, const std::string& statusText, int issues) {}
    // The document grid row's checked-chapter and issue counts.
    virtual void UpdateDocRowCounts(const std::string& path, int checked, int issues) {}
};

} // namespace zantoro
