#pragma once

#include "FakeAutomation.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zantoro::test {

struct FakePara {
    FakePara() = default;
    FakePara(std::string text_, std::string style_ = "正文", Variant level_ = 10, std::string listString_ = {})
        : text(std::move(text_)), style(std::move(style_)), level(std::move(level_)), listString(std::move(listString_))
    {
    }

    std::string text;
    std::string style = "正文";
    Variant level = 10;
    std::string listString;
    // Replaces what the paragraph's Range.Start answers (e.g. Null).
    std::optional<Variant> startOverride;
    std::optional<Variant> endOverride;
};

struct FakeStyle {
    FakeStyle() = default;
    FakeStyle(std::string name_, int type_ = 1, int level_ = 10, bool inUse_ = true)
        : name(std::move(name_)), type(type_), level(level_), inUse(inUse_)
    {
    }

    std::string name;
    int type = 1;
    int level = 10;
    bool inUse = true;
};

// A document object model as small as the document wrapper needs: styles,
// paragraphs at character positions (each text plus its paragraph mark),
// ranges with a style search that moves the range to the match.
class FakeWordDoc {
public:
    FakeWordDoc(std::vector<FakePara> paras, std::vector<FakeStyle> styles);

    Variant Doc() const { return Variant(doc); }
    int Start(std::size_t i) const { return starts[i]; }
    int End(std::size_t i) const { return ends[i]; }
    int ContentEnd() const { return ends.empty() ? 0 : ends.back(); }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    FakePtr doc;
    std::vector<FakePara> paras;
    std::vector<FakeStyle> styles;
    std::vector<int> starts;
    std::vector<int> ends;
    std::map<int, std::string> builtIn{{-2, "标题 1"}, {-3, "标题 2"}, {-4, "标题 3"}};
    // Find.Execute ignores the range start, so a search never advances.
    bool findIgnoresStart = false;
    // Find.Style := name fails for this style name.
    std::string failFindStyle;

    // Recomputes the positions after a test changed paragraph texts.
    void Layout();

private:
    FakePtr MakeRange(int start, int end);
    FakePtr MakeParagraph(std::size_t i);
    FakePtr MakeStyle(std::size_t i);
    std::size_t ParaAt(int pos) const;
    std::string TextBetween(int start, int end) const;
};

} // namespace zantoro::test
