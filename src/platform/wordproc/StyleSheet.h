#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zantoro::wordproc {

// Style types as the word processor numbers them.
enum StyleType { kParagraphStyle = 1, kCharacterStyle = 2, kTableStyle = 3, kListStyle = 4 };

constexpr int kBodyTextLevel = 10;

struct StyleInfo {
    std::string id;
    std::string name;      // w:name as written ("heading 1")
    std::string aliases;   // w:aliases
    std::string nameLocal; // the Chinese UI name of a built-in style, else name; ",aliases" appended
    int type = kParagraphStyle;
    std::string basedOnId;
    int basedOn = -1;
    int ownOutlineLevel = 0; // 1..10 from w:outlineLvl, 0 when not written
    int numId = -1;          // w:numPr/w:numId; -1 not written, 0 numbering switched off
    int ilvl = -1;
    int builtinHeading = 0; // 1..9 for "heading N"
    bool builtinNormal = false;
    bool isDefault = false;
    bool defined = true; // written in the style part (false: a built-in added on demand)
    bool applied = false;
    int outlineLevel = kBodyTextLevel; // effective, through based-on styles
    int ownHidden = -1;                // w:rPr/w:vanish (or w:specVanish): 1 on, 0 off, -1 not written
    bool hidden = false;               // effective, through based-on styles: its text is hidden
};

// The document's style collection in the order of the style part. Built-in
// styles are recognised by name ("heading 1", any case, so a round trip that
// writes "Heading 1" still counts) or by their usual style id ("Heading1").
// Their NameLocal is the Chinese UI name ("标题 1", "正文"); a style with
// aliases reads "name,alias". Outline levels: heading N is level N whatever
// the style part says, as the word processor fixes it; other styles take
// their own w:outlineLvl or inherit it through w:basedOn; 10 is body text.
// NameLocal is unique: a style whose name another style already has (a
// custom style named like a built-in's Chinese name) reads "name (styleId)".
class StyleSheet {
public:
    void Load(const pugi::xml_node& stylesRoot);

    int Count() const { return static_cast<int>(styles_.size()); }
    const StyleInfo& At(int index) const { return styles_[static_cast<std::size_t>(index)]; }
    StyleInfo& At(int index) { return styles_[static_cast<std::size_t>(index)]; }

    int FindById(const std::string& id) const;
    // Lookup by a name as callers pass it: the full NameLocal, one of its
    // comma-separated parts, the written name (built-in names in any case) or
    // the style id. -1 when nothing matches.
    int FindByName(const std::string& name) const;
    // Built-in index: -1 Normal, -2..-10 heading 1..9. Adds the style (not yet
    // defined in the part) when the document has none. -1 when unsupported.
    int FindBuiltin(int builtinIndex);
    int DefaultParagraphStyle() const { return defaultParagraph_; }
    // Tells whether the document names a style id that the sheet does not
    // define. A built-in style added on demand never takes such an id: the
    // paragraphs naming it read in the default style, as the word processor
    // reads a style reference it cannot resolve, and must stay so.
    void SetNamedUndefined(std::function<bool(const std::string& id)> named) { namedUndefined_ = std::move(named); }

    // Effective numbering of a style (own w:numPr or inherited).
    void EffectiveNumbering(int index, int& numId, int& ilvl) const;
    // Whether any style hides its text (w:vanish), so that readers can pass
    // over style lookups for hidden text in the usual document that has none.
    bool AnyHidden() const { return anyHidden_; }

private:
    void Resolve();
    void MakeNamesUnique();
    int Add(StyleInfo info);

    std::vector<StyleInfo> styles_;
    bool anyHidden_ = false;
    std::unordered_map<std::string, int> byId_;
    int defaultParagraph_ = -1;
    std::function<bool(const std::string&)> namedUndefined_;
};

// The Chinese UI name of a built-in style's English name ("heading 2" → "标题 2"),
// empty for a name that is not built-in.
std::string BuiltinLocalName(const std::string& englishName);

} // namespace zantoro::wordproc
