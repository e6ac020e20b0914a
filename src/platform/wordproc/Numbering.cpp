/*
 * Turns a document's numbering definitions into the visible label of each list paragraph. Load
 * collects abstract definitions and the instances that point to them, then follows links through
 * numbering styles. ListStrings walks the paragraphs in order, keeps nine counters per abstract
 * definition and expands the level's text pattern through FormatListNumber. Level decides between
 * an instance's own level and the shared one, so lookups of level data go through it. Load has to
 * run first, with a style sheet that is already filled; until then no paragraph gets a label.
 */
#include "platform/wordproc/Numbering.h"

#include "platform/wordproc/StyleSheet.h"
#include "platform/wordproc/XmlUtil.h"

#include <unordered_set>

namespace zantoro::wordproc {

namespace {

// Serves both abstract levels and instance overrides. The present flag marks a level really given
// in the XML; Level and ListStrings test it to tell such a level from an untouched array slot.
NumberingLevel ReadLevel(const pugi::xml_node& lvl)
{
    NumberingLevel l;
    l.present = true;
    l.start = ChildIntVal(lvl, "start", 0);
    l.numFmt = ChildVal(lvl, "numFmt", "decimal");
    // w:lvlText absent means no text; present with an empty value as well.
    l.lvlText = ChildVal(lvl, "lvlText");
    // 0 means the level never restarts, and a positive value is a level number counted from 1. A
    // negative value stands for the usual rule, see the restart loop in ListStrings.
    if (auto r = ChildElement(lvl, "lvlRestart"))
        l.restart = Attribute(r, "val").as_int(-1);
    l.isLgl = ChildOnOff(lvl, "isLgl");
    l.pStyle = ChildVal(lvl, "pStyle");
    return l;
}

std::string Roman(int value, bool upper)
{
    // Values the table cannot write sensibly stay decimal. The table runs from large to small with
    // the subtractive pairs included, so taking the largest fit each time is enough: 1994 gives m,
    // cm, xc, iv.
    if (value <= 0 || value >= 4000)
        return std::to_string(value);
    static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                        {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                        {5, "v"},    {4, "iv"},   {1, "i"}};
    std::string out;
    for (const auto& [v, s] : table)
        while (value >= v) {
            out += s;
            value -= v;
        }
    if (upper)
        for (char& c : out)
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A, B, ... Z, AA, BB, ... ZZ, AAA: the letter repeats, as the word
// processor counts letters.
std::string Letters(int value, bool upper)
{
    if (value <= 0)
        return std::to_string(value);
    // For 28, 27 % 26 = 1 picks B and 27 / 26 + 1 = 2 repeats it, giving BB.
    const char letter = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
    return std::string(static_cast<std::size_t>((value - 1) / 26 + 1), letter);
}

const char* const kChineseDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char* const kLegalDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
const char* const kLegalTraditionalDigits[] = {"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"};

// Chinese counting: 十, 十一, 二十, 一百零一, 一千零一十; the digits of the
// legal form (壹拾) when legal is set, in their traditional forms (貳, 參)
// when traditional is set as well.
std::string ChineseCount(int value, bool legal, bool traditional = false)
{
    if (value < 0)
        return std::to_string(value);
    const char* const* digits = legal ? (traditional ? kLegalTraditionalDigits : kLegalDigits) : kChineseDigits;
    const char* zero = "零"; // the same in both forms
    const char* units[] = {"", legal ? "拾" : "十", legal ? "佰" : "百", legal ? "仟" : "千"};
    // Zero is answered here because the digit loop below writes nothing for it.
    if (value == 0)
        return legal ? "零" : "〇";
    // Writes n from thousands down to ones. A run of zeros is only noted in pendingZero and
    // written as a single 零 once a nonzero digit follows: 1001 gives 一千零一, while 1000 gives 一千
    // with nothing after it.
    auto below10000 = [&](int n, bool leading) {
        std::string out;
        bool pendingZero = false;
        bool any = false;
        for (int pos = 3; pos >= 0; --pos) {
            int p10 = 1;
            for (int i = 0; i < pos; ++i)
                p10 *= 10;
            const int d = (n / p10) % 10;
            if (d == 0) {
                if (any || !leading)
                    pendingZero = true;
                continue;
            }
            if (pendingZero && (any || !leading))
                out += zero;
            pendingZero = false;
            // 十 alone stands for 10..19 at the start of a number.
            if (!(pos == 1 && d == 1 && !any && leading && !legal))
                out += digits[d];
            out += units[pos];
            any = true;
        }
        return out;
    };
    if (value < 10000)
        return below10000(value, true);
    const int high = value / 10000;
    const int low = value % 10000;
    std::string out = ChineseCount(high, legal, traditional) + (legal ? "萬" : "万");
    if (low > 0)
        out += (low < 1000 ? std::string(zero) : std::string()) + below10000(low, true);
    return out;
}

// The character `value - 1` places after first, for value in 1..count; the
// decimal number past that range, as the word processor falls back.
std::string Enclosed(int value, unsigned first, int count)
{
    if (value < 1 || value > count)
        return std::to_string(value);
    const unsigned cp = first + static_cast<unsigned>(value - 1);
    std::string out;
    // Builds three-byte UTF-8, which fits U+0800 to U+FFFF, so first and count must stay in that
    // range. 0x2460 becomes E2 91 A0, which is ①.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

std::string DigitByDigit(int value, const char* const* digits)
{
    std::string out;
    // 105 gives 一〇五, where ChineseCount would give 一百零五. A minus sign passes through unchanged.
    for (char c : std::to_string(value))
        out += (c >= '0' && c <= '9') ? digits[c - '0'] : std::string(1, c);
    return out;
}

} // namespace

// Format names are matched exactly. Whatever no branch takes, plain decimal and unknown names
// alike, ends as decimal digits at the bottom.
std::string FormatListNumber(int value, const std::string& f)
{
    if (f == "none")
        return {};
    if (f == "decimalZero")
        return value >= 0 && value < 10 ? "0" + std::to_string(value) : std::to_string(value);
    if (f == "upperRoman" || f == "lowerRoman")
        return Roman(value, f == "upperRoman");
    if (f == "upperLetter" || f == "lowerLetter")
        return Letters(value, f == "upperLetter");
    if (f == "chineseCounting" || f == "chineseCountingThousand" || f == "taiwaneseCounting" ||
        f == "taiwaneseCountingThousand" || f == "japaneseCounting")
        return ChineseCount(value, false);
    if (f == "chineseLegalSimplified")
        return ChineseCount(value, true);
    if (f == "ideographLegalTraditional")
        return ChineseCount(value, true, true);
    if (f == "ideographDigital" || f == "taiwaneseDigital" || f == "japaneseDigitalTenThousand")
        return DigitByDigit(value, kChineseDigits);
    // The ten stems repeat, so 11 gives 甲 again; zero and negative values skip the branch and end
    // as decimal digits. The twelve signs below work the same way, with 13 giving 子.
    if (f == "ideographTraditional" && value >= 1) {
        static const char* const stems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
        return stems[(value - 1) % 10];
    }
    if (f == "ideographZodiac" && value >= 1) {
        static const char* const branches[] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
        return branches[(value - 1) % 12];
    }
    if (f == "decimalFullWidth" || f == "decimalFullWidth2") {
        static const char* const full[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
        return DigitByDigit(value, full);
    }
    // The enclosed forms exist for 1..20 (①, ⑴, ⒈) and for 1..10 (㊀),
    // each run of characters consecutive.
    if (f == "decimalEnclosedCircle" || f == "decimalEnclosedCircleChinese")
        return Enclosed(value, 0x2460, 20);
    if (f == "decimalEnclosedParen")
        return Enclosed(value, 0x2474, 20);
    if (f == "decimalEnclosedFullstop")
        return Enclosed(value, 0x2488, 20);
    if (f == "ideographEnclosedCircle")
        return Enclosed(value, 0x3280, 10);
    return std::to_string(value);
}

// Drops whatever an earlier call loaded. Links are followed only after both maps are filled, so
// the order of abstractNum and num elements does not matter. Of two elements with the same id, the
// later one wins.
void Numbering::Load(const pugi::xml_node& root, const StyleSheet& styles)
{
    abstracts_.clear();
    nums_.clear();
    for (auto node = root.first_child(); node; node = node.next_sibling()) {
        if (IsElement(node, "abstractNum")) {
            Abstract a;
            a.numStyleLink = ChildVal(node, "numStyleLink");
            for (auto lvl = node.first_child(); lvl; lvl = lvl.next_sibling()) {
                if (!IsElement(lvl, "lvl"))
                    continue;
                // A missing or out-of-range index is dropped: levels run from 0 to 8, and the
                // array is indexed without a check.
                const int ilvl = Attribute(lvl, "ilvl").as_int(-1);
                if (ilvl >= 0 && ilvl < 9)
                    a.levels[static_cast<std::size_t>(ilvl)] = ReadLevel(lvl);
            }
            abstracts_[Attribute(node, "abstractNumId").as_int(-1)] = std::move(a);
        } else if (IsElement(node, "num")) {
            Instance inst;
            inst.abstractId = ChildIntVal(node, "abstractNumId", -1);
            for (auto o = node.first_child(); o; o = o.next_sibling()) {
                if (!IsElement(o, "lvlOverride"))
                    continue;
                const int ilvl = Attribute(o, "ilvl").as_int(-1);
                if (ilvl < 0 || ilvl >= 9)
                    continue;
                // A startOverride changes only the starting number, while a nested lvl replaces
                // the whole level. When both are given, ListStrings takes the start from
                // startOverride.
                if (auto so = ChildElement(o, "startOverride"))
                    inst.startOverride[static_cast<std::size_t>(ilvl)] = Attribute(so, "val").as_int(0);
                if (auto lvl = ChildElement(o, "lvl"))
                    inst.lvlOverride[static_cast<std::size_t>(ilvl)] = ReadLevel(lvl);
            }
            nums_[Attribute(node, "numId").as_int(-1)] = std::move(inst);
        }
    }
    // An abstract definition that only links to a numbering style takes the
    // levels of the definition behind that style.
    for (auto& [numId, inst] : nums_) {
        // If num 3 uses abstract 7, which links to a style whose own num 1 uses abstract 2, num 3
        // ends on abstract 2. The hop limit ends a ring of links that would otherwise go round
        // forever.
        for (int hop = 0; hop < 4; ++hop) {
            auto a = abstracts_.find(inst.abstractId);
            if (a == abstracts_.end() || a->second.numStyleLink.empty())
                break;
            const int style = styles.FindById(a->second.numStyleLink);
            int linkedNum = -1, linkedLvl = -1;
            if (style >= 0)
                styles.EffectiveNumbering(style, linkedNum, linkedLvl);
            auto target = nums_.find(linkedNum);
            if (target == nums_.end() || target->second.abstractId == inst.abstractId)
                break;
            // Only the definition changes: the instance keeps its own overrides and takes none
            // from the target. Counters are kept by abstractId, so it now counts together with the
            // target's list.
            inst.abstractId = target->second.abstractId;
        }
    }
}

// An override hides the shared level completely; fields are not merged. The index is not checked,
// so callers must pass 0 to 8. An unknown definition gives the static empty level, so the returned
// reference stays valid.
const NumberingLevel& Numbering::Level(const Instance& inst, int ilvl) const
{
    static const NumberingLevel none;
    const auto i = static_cast<std::size_t>(ilvl);
    if (inst.lvlOverride[i].present)
        return inst.lvlOverride[i];
    auto a = abstracts_.find(inst.abstractId);
    return a == abstracts_.end() ? none : a->second.levels[i];
}

int Numbering::LevelForStyle(int numId, const std::string& styleId) const
{
    auto it = nums_.find(numId);
    // An empty style id is refused because it would match a level that names no style.
    if (it == nums_.end() || styleId.empty())
        return -1;
    for (int k = 0; k < 9; ++k)
        if (Level(it->second, k).pStyle == styleId)
            return k;
    return -1;
}

// The paragraphs must come in document order, as each count builds on those before it. The result
// has one entry per paragraph, left empty where no label applies. Instances that share an abstract
// definition continue one another's count.
std::vector<std::string> Numbering::ListStrings(const std::vector<ParagraphNumber>& paragraphs) const
{
    std::vector<std::string> out(paragraphs.size());
    std::unordered_map<int, std::array<int, 9>> counters; // by abstract definition
    std::unordered_set<int> seenInstances;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const auto [numId, rawLevel] = paragraphs[p];
        if (numId <= 0)
            continue;
        auto found = nums_.find(numId);
        if (found == nums_.end() || !abstracts_.count(found->second.abstractId))
            continue;
        const Instance& inst = found->second;
        const int level = rawLevel < 0 ? 0 : (rawLevel > 8 ? 8 : rawLevel);
        const NumberingLevel& def = Level(inst, level);
        if (!def.present)
            continue;
        // An override of 0 is a real start, so only a negative value means that none is given.
        auto startOf = [&](int k) {
            const int o = inst.startOverride[static_cast<std::size_t>(k)];
            return o >= 0 ? o : Level(inst, k).start;
        };
        auto [it, fresh] = counters.try_emplace(inst.abstractId);
        auto& c = it->second;
        // Counters rest one below their start because the paragraph's own level is raised before
        // its label is built: start 1 is stored as 0 and shows as 1.
        if (fresh)
            for (int k = 0; k < 9; ++k)
                c[static_cast<std::size_t>(k)] = startOf(k) - 1;
        // A start override takes effect once, at the first paragraph of its instance. If num 1 has
        // reached 3 and num 2 shares its definition, num 2 goes on with 4, or begins at 1 when it
        // overrides the start with 1.
        if (seenInstances.insert(numId).second)
            for (int k = 0; k < 9; ++k)
                if (inst.startOverride[static_cast<std::size_t>(k)] >= 0)
                    c[static_cast<std::size_t>(k)] = inst.startOverride[static_cast<std::size_t>(k)] - 1;

        c[static_cast<std::size_t>(level)] += 1;
        for (int k = level + 1; k < 9; ++k) {
            // By default a deeper level restarts after any shallower one, since level < k holds
            // throughout this loop. With restart 1 on level index 2, a paragraph at index 0 resets
            // it (0 < 1), but one at index 1 does not.
            const int restart = Level(inst, k).restart;
            if (restart == 0)
                continue;
            const int threshold = restart < 0 ? k : restart;
            if (level < threshold)
                c[static_cast<std::size_t>(k)] = startOf(k) - 1;
        }

        std::string text;
        const std::string& pattern = def.lvlText;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            // With counters 2 and 3 in decimal, %1.%2 gives 2.3. A percent sign without a digit 1
            // to 9 after it is kept as text. Copying byte by byte keeps UTF-8 intact, since %
            // never occurs inside a multibyte character.
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
                const int ref = pattern[i + 1] - '1';
                // The isLgl flag of the paragraph's own level turns every number in its label
                // decimal, so a chapter counted as 一 appears as 1 in 1.1. Both choices yield a
                // temporary string, which the const reference keeps alive.
                const std::string& fmt = def.isLgl ? std::string("decimal") : Level(inst, ref).numFmt;
                text += FormatListNumber(c[static_cast<std::size_t>(ref)], fmt);
                ++i;
            } else {
                text += pattern[i];
            }
        }
        out[p] = std::move(text);
    }
    return out;
}

} // namespace zantoro::wordproc
