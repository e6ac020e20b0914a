/*
 * Keeps running totals of AI calls behind one lock, so several threads may add to them, and
 * recognises context overflow by the wording of an error text.
 */
#include "ai/LumetraTask.h"

#include "ai/AiText.h"

namespace zantoro {

void TAIClientStats::Reset()
{
    // All four totals are cleared under one lock, so no call can be counted halfway through a
    // reset.
    std::lock_guard guard(lock_);
    callCount_ = 0;
    bytesSent_ = 0;
    undelivered_ = 0;
    totalTokens_ = 0;
}

void TAIClientStats::AddCall(std::int64_t bytes)
{
    std::lock_guard guard(lock_);
    ++callCount_;
    bytesSent_ += bytes;
}

void TAIClientStats::AddUndelivered()
{
    std::lock_guard guard(lock_);
    ++undelivered_;
}

void TAIClientStats::AddTokens(std::int64_t tokens)
{
    std::lock_guard guard(lock_);
    totalTokens_ += tokens;
}

// Each getter locks for itself, so two totals read one after the other may stem from different
// moments.
std::int64_t TAIClientStats::CallCount() const
{
    std::lock_guard guard(lock_);
    return callCount_;
}

std::int64_t TAIClientStats::BytesSent() const
{
    std::lock_guard guard(lock_);
    return bytesSent_;
}

std::int64_t TAIClientStats::UndeliveredCount() const
{
    std::lock_guard guard(lock_);
    return undelivered_;
}

std::int64_t TAIClientStats::TotalTokens() const
{
    std::lock_guard guard(lock_);
    return totalTokens_;
}

bool IsContextLengthError(const std::string& text)
{
    // Phrases must be lower case, as the text is lowered first: "Maximum Context Length" matches
    // "context length".
    static const char* const kPhrases[] = {"context length",   "maximum context", "too many tokens",
                                           "token limit",      "context window",  "maximum number of tokens",
                                           "exceeds the model"};
    const std::string lower = AsciiLower(text);
    for (const char* phrase : kPhrases) {
        if (Contains(lower, phrase))
            return true;
    }
    return false;
}

} // namespace zantoro
