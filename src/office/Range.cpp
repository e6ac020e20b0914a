/*
 * Moves the ends of a word processor's range by writing straight to its automation object.
 */
#include "office/Range.h"

namespace zantoro {

TRange::TRange(automation::Variant range) : Range(std::move(range)) {}

TRange::~TRange() = default;

void TRange::SetStart(int value)
{
    Range.Put("Start", value);
}

void TRange::SetEnd(int value)
{
    Range.Put("End", value);
}

} // namespace zantoro
