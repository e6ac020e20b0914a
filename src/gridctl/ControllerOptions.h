#pragma once

#include <cstdint>

namespace zantoro {

// Options of a grid controller; a set is a bit set, bit n = option n.
enum TdxControllerOption : int {
    coAutoFocusColumnFilter = 0,
    coMemoEditor = 1,
    coDatetimeEditor = 2,
    coLookupEditor = 3,
    coLockColumnSorting = 4,
    coDefaultDrawingFooter = 5,
    coShowDialogButtonGlyph = 6,
    coShowColumnFilter = 7,
    coShowColumnFilterEditor = 8,
    coShowColumnFilterSeparator = 9,
    coShowFooter = 10,
    coShowGroupLine = 11,
    coShowNoDataHint = 12,
    coShowRowLineWhenGrouped = 13,
    coTitleCaptionAdd_CR = 14,
    coFirstRowAfterSort = 15,
    coLastRowAfterSort = 16,
    coFirstRowAfterFilter = 17,
    coLastRowAfterFilter = 18,
};

using TdxControllerOptions = std::uint32_t;

constexpr TdxControllerOptions OptionBit(TdxControllerOption o)
{
    return TdxControllerOptions{1} << static_cast<int>(o);
}

constexpr bool HasOption(TdxControllerOptions set, TdxControllerOption o)
{
    return (set & OptionBit(o)) != 0;
}

constexpr TdxControllerOptions WithOption(TdxControllerOptions set, TdxControllerOption o, bool on)
{
    return on ? (set | OptionBit(o)) : (set & ~OptionBit(o));
}

// The published default: editors, default footer drawing, filter row with
// glyphs and separator.
inline constexpr TdxControllerOptions kDefaultControllerOptions = 942;
// What a new controller starts with: the published default plus the empty
// grid hint.
inline constexpr TdxControllerOptions kInitialControllerOptions = 5038;

} // namespace zantoro
