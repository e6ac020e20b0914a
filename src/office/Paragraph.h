#pragma once

#include "platform/automation/Variant.h"

namespace zantoro {

// One paragraph object of the word processor with its positions and outline
// level. Positions are cached only with CacheEnabled (documents opened
// read-only); -1 stands for "not read" and for a position whose read failed,
// so a failed read is tried again. The outline level is read once either
// way, unless RefreshOutlineLevel asks again.
class TParagraph {
public:
    explicit TParagraph(automation::Variant paragraph);
    TParagraph(const TParagraph&) = delete;
    TParagraph& operator=(const TParagraph&) = delete;

    void GetComParagraph(automation::Variant& v) const { v = Paragraph; }
    int GetStart();
    int GetEnd();
    // 1 to 9 for heading levels, 10 for body text.
    int GetOutlineLevel();
    int RefreshOutlineLevel();

    bool CacheEnabled = false;

private:
    int ReadPosition(const char* member, const char* logPrefix);

    automation::Variant Paragraph;
    int StartCache = -1;
    int EndCache = -1;
    int OutlineLevelCache = -1;
};

} // namespace zantoro
