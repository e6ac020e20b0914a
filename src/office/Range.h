#pragma once

#include "platform/automation/Variant.h"

namespace zantoro {

// One range object of the word processor: a stretch of the document between
// two character positions. Neither caches nor catches: automation errors
// reach the caller.
class TRange {
public:
    explicit TRange(automation::Variant range);
    virtual ~TRange();
    TRange(const TRange&) = delete;
    TRange& operator=(const TRange&) = delete;

    // The range object itself, not a copy: moving this TRange later moves
    // what the returned variant refers to (the heading search relies on it).
    void GetComRange(automation::Variant& v) const { v = Range; }
    void SetStart(int value);
    void SetEnd(int value);

private:
    automation::Variant Range;
};

} // namespace zantoro
