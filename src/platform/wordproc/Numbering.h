#pragma once

#include <pugixml.hpp>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace zantoro::wordproc {

class StyleSheet;

struct NumberingLevel {
    bool present = false;
    int start = 1;
    std::string numFmt = "decimal";
    std::string lvlText;
    int restart = -1; // w:lvlRestart; -1 when not written
    bool isLgl = false;
    std::string pStyle;
};

// The numbering definitions of a document (abstract definitions and the
// w:num instances that paragraphs refer to), and the list strings they give.
//
// Counting follows the word processor: one sequence of counters per
// abstract definition, shared by every w:num instance that refers to it;
// a level restarts (back to its start value) when a shallower level is used,
// or only when a level up to w:lvlRestart is used (0: never); a level that a
// w:num overrides with w:startOverride restarts at that value where the
// instance is first used. The level text replaces %1..%9 with the counters of
// those levels in their own formats, all as Arabic numbers when the
// paragraph's level is legal numbering (w:isLgl). A level not used since its
// last restart shows its start value minus one ("1.0.1" after a gap).
class Numbering {
public:
    void Load(const pugi::xml_node& numberingRoot, const StyleSheet& styles);

    bool Has(int numId) const { return nums_.count(numId) != 0; }
    // The level of a numbering instance linked to a paragraph style through
    // w:pStyle, or -1.
    int LevelForStyle(int numId, const std::string& styleId) const;

    struct ParagraphNumber {
        int numId = 0; // 0: not numbered
        int ilvl = 0;
    };
    // List strings for the paragraphs of a story in order; empty for the
    // paragraphs without numbering.
    std::vector<std::string> ListStrings(const std::vector<ParagraphNumber>& paragraphs) const;

private:
    struct Abstract {
        std::array<NumberingLevel, 9> levels;
        std::string numStyleLink;
    };
    struct Instance {
        int abstractId = -1;
        std::array<int, 9> startOverride{-1, -1, -1, -1, -1, -1, -1, -1, -1};
        std::array<NumberingLevel, 9> lvlOverride;
    };
    const NumberingLevel& Level(const Instance& inst, int ilvl) const;

    std::unordered_map<int, Abstract> abstracts_;
    std::unordered_map<int, Instance> nums_;
};

// value rendered in a numbering format (w:numFmt): decimal, decimalZero,
// upperRoman, lowerRoman, upperLetter, lowerLetter, chineseCounting,
// chineseCountingThousand, chineseLegalSimplified, ideographTraditional,
// ideographZodiac, ideographDigital, decimalFullWidth, decimalEnclosedCircle,
// none; unknown formats render as decimal.
std::string FormatListNumber(int value, const std::string& numFmt);

} // namespace zantoro::wordproc
