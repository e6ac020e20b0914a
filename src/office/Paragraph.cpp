/*
 * Reads positions and outline level from a word processor's paragraph object, turning values that
 * are not integers into fallback numbers. Both position getters share ReadPosition; the outline
 * level has its own cache and fallback.
 */
#include "office/Paragraph.h"

#include "platform/automation/AutomationError.h"
#include "store/logger.h"

namespace zantoro {

TParagraph::TParagraph(automation::Variant paragraph) : Paragraph(std::move(paragraph)) {}

int TParagraph::ReadPosition(const char* member, const char* logPrefix)
{
    // Outside the try: an automation error reaches the caller, and only a failed conversion
    // becomes -1.
    const automation::Variant value = Paragraph.Get("Range").Get(member);
    try {
        return value.ToInt32();
    } catch (const automation::VariantConversionError& e) {
        Log(std::string(logPrefix) + ExceptionClassName(e) + ": " + e.what() + " ，已兜底为-1");
        return -1;
    }
}

int TParagraph::GetStart()
{
    // The cache is written on each read but consulted only with CacheEnabled.
    if (StartCache != -1 && CacheEnabled)
        return StartCache;
    StartCache = ReadPosition("Start", "GetStart 赋值Integer异常: ");
    return StartCache;
}

int TParagraph::GetEnd()
{
    if (EndCache != -1 && CacheEnabled)
        return EndCache;
    EndCache = ReadPosition("End", "GetEnd 赋值Integer异常: ");
    return EndCache;
}

int TParagraph::GetOutlineLevel()
{
    if (OutlineLevelCache != -1)
        return OutlineLevelCache;
    const automation::Variant value = Paragraph.Get("OutlineLevel");
    try {
        OutlineLevelCache = value.ToInt32();
    } catch (const automation::VariantConversionError& e) {
        Log("GetOutlineLevel 赋值Integer异常: " + ExceptionClassName(e) + ": " + e.what() + " ，已兜底为10");
        // Unlike the -1 of a position, this fallback counts as read and is not tried again.
        OutlineLevelCache = 10;
    }
    return OutlineLevelCache;
}

int TParagraph::RefreshOutlineLevel()
{
    // A failed read or conversion raises before the assignment, so the previous level stays
    // cached.
    OutlineLevelCache = Paragraph.Get("OutlineLevel").ToInt32();
    return OutlineLevelCache;
}

} // namespace zantoro
