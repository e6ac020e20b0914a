#pragma once

#include <cctype>
#include <string_view>

namespace zantoro::db {

// True when what is left of an SQL text after a statement holds no further
// statement: only blanks and semicolons.
inline bool OnlyBlanks(std::string_view s)
{
    for (const char c : s) {
        if (!std::isspace(static_cast<unsigned char>(c)) && c != ';')
            return false;
    }
    return true;
}

} // namespace zantoro::db
