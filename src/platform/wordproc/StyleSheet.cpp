/*
 * Reads a document's style definitions into a list, works out what each style inherits, and finds
 * styles by id, name or built-in number. Load passes every style to Add, then settles display
 * names and calls Resolve, which can link based-on ids only once all styles are in, as a style may
 * name one that comes later. A style is known by its index in the list; Add appends, so earlier
 * indexes hold until the next Load. Outline level and hidden state are stored by Resolve, while
 * numbering is worked out on each call of EffectiveNumbering. FindBuiltin is the lookup that can
 * also add a style.
 */
#include "platform/wordproc/StyleSheet.h"

#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/XmlUtil.h"

#include <array>
#include <utility>

namespace zantoro::wordproc {

namespace {

// English names of built-in styles and their names in the Chinese UI.
constexpr std::array<std::pair<const char*, const char*>, 30> kBuiltinNames = {{
    {"normal", "正文"},
    {"title", "标题"},
    {"subtitle", "副标题"},
    {"default paragraph font", "默认段落字体"},
    {"normal table", "普通表格"},
    {"table normal", "普通表格"},
    {"no list", "无列表"},
    {"table grid", "网格型"},
    {"list paragraph", "列表段落"},
    {"header", "页眉"},
    {"footer", "页脚"},
    {"caption", "题注"},
    {"hyperlink", "超链接"},
    {"footnote text", "脚注文本"},
    {"footnote reference", "脚注引用"},
    {"body text", "正文文本"},
    {"page number", "页码"},
    {"toc heading", "TOC 标题"},
    {"balloon text", "批注框文本"},
    {"annotation text", "批注文字"},
    {"annotation reference", "批注引用"},
    {"quote", "引用"},
    {"strong", "要点"},
    {"emphasis", "强调"},
    {"plain text", "纯文本"},
    {"normal (web)", "普通(网站)"},
    {"list bullet", "列表项目符号"},
    {"list number", "列表编号"},
    {"date", "日期"},
    {"document map", "文档结构图"},
}};

// "heading 3" → 3; 0 when text is not "heading N" (any case).
int HeadingNumber(const std::string& lowerName, const char* prefix)
{
    const std::string p = prefix;
    // Exactly one character may follow the prefix, so "heading 10" and "heading 3 x" both give 0.
    // The prefix has to be lower case and carry its own space if one is expected.
    if (lowerName.size() != p.size() + 1 || lowerName.compare(0, p.size(), p) != 0)
        return 0;
    const char d = lowerName.back();
    return d >= '1' && d <= '9' ? d - '0' : 0;
}

int TypeOf(const std::string& type)
{
    if (type == "character")
        return kCharacterStyle;
    if (type == "table")
        return kTableStyle;
    if (type == "numbering")
        return kListStyle;
    // A missing or unknown type counts as a paragraph style.
    return kParagraphStyle;
}

} // namespace

// Also serves as the test for a built-in name: an empty result means the name is not one this code
// knows.
std::string BuiltinLocalName(const std::string& englishName)
{
    const std::string lower = AsciiLower(englishName);
    if (int n = HeadingNumber(lower, "heading "))
        return "标题 " + std::to_string(n);
    if (int n = HeadingNumber(lower, "toc "))
        return "目录 " + std::to_string(n);
    for (const auto& [en, zh] : kBuiltinNames)
        if (lower == en)
            return zh;
    return {};
}

void StyleSheet::Load(const pugi::xml_node& stylesRoot)
{
    styles_.clear();
    byId_.clear();
    for (auto node = stylesRoot.first_child(); node; node = node.next_sibling()) {
        if (!IsElement(node, "style"))
            continue;
        StyleInfo s;
        s.id = Attribute(node, "styleId").as_string();
        s.type = TypeOf(Attribute(node, "type").as_string("paragraph"));
        s.isDefault = std::string(Attribute(node, "default").as_string()) == "1" ||
                      std::string(Attribute(node, "default").as_string()) == "true";
        s.name = ChildVal(node, "name", s.id.c_str());
        s.aliases = ChildVal(node, "aliases");
        s.basedOnId = ChildVal(node, "basedOn");
        if (auto pPr = ChildElement(node, "pPr")) {
            const int lvl = ChildIntVal(pPr, "outlineLvl", -1);
            // The file counts levels from 0, the sheet from 1, so that 0 can mean "not stated". A
            // stated 9 becomes 10, which still ends the walk in Resolve and so overrides a level
            // from the base style.
            if (lvl >= 0 && lvl <= 9)
                s.ownOutlineLevel = lvl + 1;
            if (auto numPr = ChildElement(pPr, "numPr")) {
                // -1 means not stated and leaves the value to the base style; a stated 0 is kept,
                // as it switches inherited numbering off.
                s.numId = ChildIntVal(numPr, "numId", -1);
                s.ilvl = ChildIntVal(numPr, "ilvl", -1);
            }
        }
        if (auto rPr = ChildElement(node, "rPr")) {
            // Three states are needed: 1 for hidden, 0 for a property present but switched off,
            // and the untouched default for neither. The explicit 0 lets a style show its text
            // although its base style is hidden.
            if (ChildOnOff(rPr, "vanish") || ChildOnOff(rPr, "specVanish"))
                s.ownHidden = 1;
            else if (ChildElement(rPr, "vanish") || ChildElement(rPr, "specVanish"))
                s.ownHidden = 0;
        }
        Add(std::move(s));
    }
    MakeNamesUnique();
    Resolve();
}

void StyleSheet::MakeNamesUnique()
{
    // Callers find styles by NameLocal, so two styles under one name would
    // read as one. A built-in style keeps its name; any other style whose
    // name is taken (a custom "标题 2" beside heading 2, or a duplicate) is
    // told apart by its style id.
    auto firstName = [](const StyleInfo& s) { return s.nameLocal.substr(0, s.nameLocal.find(',')); };
    auto builtin = [](const StyleInfo& s) { return s.builtinHeading > 0 || !BuiltinLocalName(s.name).empty(); };
    std::unordered_map<std::string, int> taken;
    // Built-in styles claim their names in the first pass, wherever they stand in the file. Two of
    // them can still collide: "normal table" and "table normal" both read 普通表格, so the later one
    // gets its id added.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& s : styles_) {
            if (builtin(s) != (pass == 0))
                continue;
            const std::string name = firstName(s);
            if (taken.emplace(name, 0).second)
                continue;
            std::string unique = name + " (" + s.id + ")";
            for (int k = 2; taken.count(unique); ++k)
                unique = name + " (" + s.id + " " + std::to_string(k) + ")";
            taken.emplace(unique, 0);
            // Only the part before the first comma is replaced, so aliases survive: "标题 2,h2" with
            // id a1 becomes "标题 2 (a1),h2".
            s.nameLocal = unique + s.nameLocal.substr(name.size());
        }
}

int StyleSheet::Add(StyleInfo info)
{
    const std::string lower = AsciiLower(info.name);
    info.builtinHeading = HeadingNumber(lower, "heading ");
    // The id decides only when the name is no known built-in one: id "Heading2" with a custom name
    // counts as heading 2, but a style named "Title" stays the title whatever its id.
    if (info.builtinHeading == 0 && BuiltinLocalName(info.name).empty())
        info.builtinHeading = HeadingNumber(AsciiLower(info.id), "heading");
    info.builtinNormal = lower == "normal";
    std::string local = BuiltinLocalName(info.name);
    if (local.empty() && info.builtinHeading > 0)
        local = "标题 " + std::to_string(info.builtinHeading);
    info.nameLocal = local.empty() ? info.name : local;
    if (!info.aliases.empty())
        info.nameLocal += "," + info.aliases;
    const int index = Count();
    // For a repeated id the first style keeps the entry; the later one is still in the list and
    // can be found by name.
    if (!info.id.empty())
        byId_.emplace(info.id, index);
    if (info.isDefault && info.type == kParagraphStyle && defaultParagraph_ < 0)
        defaultParagraph_ = index;
    styles_.push_back(std::move(info));
    return index;
}

void StyleSheet::Resolve()
{
    for (auto& s : styles_) {
        auto it = byId_.find(s.basedOnId);
        // A based-on id that no style carries is treated as no base at all.
        s.basedOn = (s.basedOnId.empty() || it == byId_.end()) ? -1 : it->second;
    }
    anyHidden_ = false;
    for (auto& s : styles_) {
        int level = 0;
        const StyleInfo* cur = &s;
        // Based-on chains are short; the bound guards against cycles.
        for (int depth = 0; cur && depth < 32; ++depth) {
            // The nearest style that states a level wins, and at each step a heading's number goes
            // before its own outline setting. A style without a level based on heading 2 gets 2;
            // with a stored level of 1 it gets 1.
            if (cur->builtinHeading > 0) {
                level = cur->builtinHeading;
                break;
            }
            if (cur->ownOutlineLevel > 0) {
                level = cur->ownOutlineLevel;
                break;
            }
            cur = cur->basedOn >= 0 ? &styles_[static_cast<std::size_t>(cur->basedOn)] : nullptr;
        }
        s.outlineLevel = level > 0 ? level : kBodyTextLevel;
        const StyleInfo* from = &s;
        // Stops at the nearest style that states hidden or shown. In a cycle where none does, the
        // bound ends the walk on an unstated style, which counts as shown.
        for (int depth = 0; from && from->ownHidden < 0 && depth < 32; ++depth)
            from = from->basedOn >= 0 ? &styles_[static_cast<std::size_t>(from->basedOn)] : nullptr;
        s.hidden = from && from->ownHidden > 0;
        anyHidden_ = anyHidden_ || s.hidden;
    }
    // Without a paragraph style marked as default, one named "normal" in any case takes its place.
    if (defaultParagraph_ < 0)
        for (int i = 0; i < Count(); ++i)
            if (styles_[static_cast<std::size_t>(i)].builtinNormal)
                defaultParagraph_ = i;
}

int StyleSheet::FindById(const std::string& id) const
{
    auto it = byId_.find(id);
    return it == byId_.end() ? -1 : it->second;
}

// Tries the full display name with its aliases, then each comma-separated part, then the name from
// the file, and last the id. The order matters: a display name wins over another style's id.
// "Heading 2" finds the style shown as "标题 2" in the third step.
int StyleSheet::FindByName(const std::string& name) const
{
    if (name.empty())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (styles_[static_cast<std::size_t>(i)].nameLocal == name)
            return i;
    auto trim = [](std::string s) {
        // The cast keeps UTF-8 text whole: where char is signed, the bytes of Chinese characters
        // are negative and would be trimmed as blanks.
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
            s.erase(s.begin());
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
            s.pop_back();
        return s;
    };
    const std::string wanted = trim(name);
    for (int i = 0; i < Count(); ++i) {
        const auto& s = styles_[static_cast<std::size_t>(i)];
        std::size_t from = 0;
        // "标题 2,h2" is 11 bytes long: the parts are bytes 0 to 7 and 9 to 10, then from becomes 12
        // and the loop ends.
        while (from <= s.nameLocal.size()) {
            auto comma = s.nameLocal.find(',', from);
            if (comma == std::string::npos)
                comma = s.nameLocal.size();
            if (trim(s.nameLocal.substr(from, comma - from)) == wanted)
                return i;
            from = comma + 1;
        }
    }
    for (int i = 0; i < Count(); ++i) {
        const auto& s = styles_[static_cast<std::size_t>(i)];
        const bool builtin = s.builtinHeading > 0 || !BuiltinLocalName(s.name).empty();
        if (builtin ? EqualsIgnoreAsciiCase(s.name, wanted) : s.name == wanted)
            return i;
    }
    return FindById(wanted);
}

// Takes -1 for the default paragraph style and -2 to -10 for headings 1 to 9 (-3 gives level 2);
// other numbers return -1. May grow the list, so references to styles taken before the call must
// not be used after it.
int StyleSheet::FindBuiltin(int builtinIndex)
{
    if (builtinIndex == -1) {
        if (defaultParagraph_ >= 0)
            return defaultParagraph_;
    } else if (builtinIndex <= -2 && builtinIndex >= -10) {
        const int level = -builtinIndex - 1;
        for (int i = 0; i < Count(); ++i)
            if (styles_[static_cast<std::size_t>(i)].type == kParagraphStyle &&
                styles_[static_cast<std::size_t>(i)].builtinHeading == level)
                return i;
    } else {
        return -1;
    }
    // The document does not carry the built-in style yet: add it as the word
    // processor does, so that it can be applied and is written on save.
    StyleInfo s;
    s.defined = false;
    if (builtinIndex == -1) {
        s.id = "Normal";
        s.name = "Normal";
        s.isDefault = true;
    } else {
        const int level = -builtinIndex - 1;
        s.id = "Heading" + std::to_string(level);
        // The id must be new, or Add would leave the existing entry in place and lookups by id
        // would miss this style. The heading is still recognised under an id such as "Heading2x",
        // because its name is checked first.
        while (FindById(s.id) >= 0 || (namedUndefined_ && namedUndefined_(s.id)))
            s.id += "x";
        s.name = "heading " + std::to_string(level);
        s.ownOutlineLevel = level;
        const int normal = defaultParagraph_;
        if (normal >= 0)
            s.basedOnId = styles_[static_cast<std::size_t>(normal)].id;
    }
    const int index = Add(std::move(s));
    // Gives the new style its base link, outline level and hidden state, and links styles whose
    // based-on id had no match until now.
    Resolve();
    return index;
}

// The two values are inherited separately: a style stating only ilvl 1, based on one with numId 5
// and ilvl 0, yields 5 and 1. Whatever the chain never states stays -1, as both do for a negative
// index.
void StyleSheet::EffectiveNumbering(int index, int& numId, int& ilvl) const
{
    numId = -1;
    ilvl = -1;
    for (int depth = 0; index >= 0 && depth < 32; ++depth) {
        const auto& s = styles_[static_cast<std::size_t>(index)];
        if (numId < 0 && s.numId >= 0)
            numId = s.numId;
        if (ilvl < 0 && s.ilvl >= 0)
            ilvl = s.ilvl;
        if (numId >= 0 && ilvl >= 0)
            return;
        index = s.basedOn;
    }
}

} // namespace zantoro::wordproc
