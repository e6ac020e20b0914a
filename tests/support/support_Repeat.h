#pragma once

#include <cstddef>
#include <string>

namespace zantoro::test {

// piece written n times in a row.
inline std::string Repeat(const std::string& piece, std::size_t n)
{
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        s += piece;
    return s;
}

} // namespace zantoro::test
