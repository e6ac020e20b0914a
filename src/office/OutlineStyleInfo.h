#pragma once

#include <string>

namespace zantoro {

// A paragraph style of the document that carries an outline level 1 to 9.
class TOutlineStyleInfo {
public:
    TOutlineStyleInfo(std::string styleName, int outlineLevel)
        : StyleName(std::move(styleName)), OutlineLevel(outlineLevel)
    {
    }

    std::string StyleName;
    int OutlineLevel;
};

} // namespace zantoro
