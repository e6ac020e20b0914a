/*
 * Builds an in-memory document from paragraph and style lists and answers automation calls on it
 * through handlers registered on fake objects. Layout turns the texts into start and end offsets,
 * and paragraph lookup, ranges and the style search all rely on them, so it has to run again after
 * a text changes. Ranges, paragraphs and styles are made anew for each request, but their handlers
 * capture this object's address and read its vectors when called. The FakeWordDoc must therefore
 * stay alive and in place while its objects are in use.
 */
#include "FakeWordDoc.h"

namespace zantoro::test {

FakeWordDoc::FakeWordDoc(std::vector<FakePara> p, std::vector<FakeStyle> s) : paras(std::move(p)), styles(std::move(s))
{
    Layout();
    doc = MakeFake("Document", log);
    doc->On("Styles", [this](InvokeKind, const Args&) {
        auto st = MakeFake("Styles", log);
        // Count is fixed when Styles is requested, whereas Item looks at the style list at the
        // time of its own call.
        st->Prop("Count", static_cast<int>(styles.size()));
        st->On("Item", [this](InvokeKind, const Args& a) -> Variant {
            const Variant& key = automation::Arg(a, 0);
            if (key.IsString()) {
                for (std::size_t i = 0; i < styles.size(); ++i) {
                    const std::string& n = styles[i].name;
                    // A name may carry aliases after a comma: "标题 1,H1" answers to the whole
                    // string and to "标题 1", but not to "H1". Without a comma, find gives npos and
                    // substr returns the full name.
                    if (n == key.ToString() || n.substr(0, n.find(',')) == key.ToString())
                        return Variant(MakeStyle(i));
                }
                throw automation::AutomationError("集合所要求的成员不存在。");
            }
            const int idx = key.ToInt32();
            // Negative indexes name built-in styles, so -2 yields an object whose NameLocal is "标题
            // 1". It has no other properties, unlike the result of MakeStyle.
            if (idx < 0) {
                auto it = builtIn.find(idx);
                if (it == builtIn.end())
                    throw automation::AutomationError("内置样式不存在");
                auto bs = MakeFake("Style", log);
                bs->Prop("NameLocal", it->second);
                return Variant(bs);
            }
            if (idx < 1 || idx > static_cast<int>(styles.size()))
                throw automation::AutomationError("集合所要求的成员不存在。");
            // Item counts from 1 while the vector counts from 0.
            return Variant(MakeStyle(idx - 1));
        });
        return Variant(st);
    });
    doc->On("Range", [this](InvokeKind, const Args& a) {
        return Variant(MakeRange(automation::Arg(a, 0).ToInt32(), automation::Arg(a, 1).ToInt32()));
    });
    doc->On("Content", [this](InvokeKind, const Args&) {
        auto c = MakeFake("Content", log);
        c->Prop("End", ContentEnd());
        return Variant(c);
    });
    doc->On("SaveAs", [](InvokeKind, const Args&) { return Variant(); });
    doc->On("Close", [](InvokeKind, const Args&) { return Variant(); });
}

void FakeWordDoc::Layout()
{
    starts.clear();
    ends.clear();
    int pos = 0;
    for (const auto& p : paras) {
        starts.push_back(pos);
        // The extra 1 is the paragraph mark, so each end equals the next start: "AB" and "C" give
        // starts 0 and 3, ends 3 and 5. Lengths are bytes, so a Chinese character in UTF-8
        // advances the position by three.
        pos += static_cast<int>(p.text.size()) + 1;
        ends.push_back(pos);
    }
}

std::size_t FakeWordDoc::ParaAt(int pos) const
{
    // Ends are exclusive, so a position equal to one paragraph's end belongs to the next.
    // Positions past the last end fall back to the last paragraph.
    for (std::size_t i = 0; i < paras.size(); ++i)
        if (pos < ends[i])
            return i;
    return paras.empty() ? 0 : paras.size() - 1;
}

std::string FakeWordDoc::TextBetween(int start, int end) const
{
    std::string all;
    for (const auto& p : paras)
        all += p.text + "\r";
    if (start < 0 || start >= static_cast<int>(all.size()) || end <= start)
        return {};
    // An end beyond the text is clipped by substr, so only the start needs the bounds check above.
    return all.substr(start, end - start);
}

FakePtr FakeWordDoc::MakeStyle(std::size_t i)
{
    auto s = MakeFake("Style", log);
    s->Prop("Type", styles[i].type);
    auto pf = MakeFake("StyleParagraphFormat", log);
    pf->Prop("OutlineLevel", styles[i].level);
    s->Prop("ParagraphFormat", Variant(pf));
    s->Prop("NameLocal", styles[i].name);
    s->Prop("InUse", styles[i].inUse);
    return s;
}

FakePtr FakeWordDoc::MakeParagraph(std::size_t i)
{
    auto p = MakeFake("Paragraph", log);
    p->On("Range", [this, i](InvokeKind, const Args&) {
        // Positions are looked up when Range is read, so a paragraph object obtained before Layout
        // reports the new ones. The overrides replace only what this range answers and leave the
        // offsets used by the search alone.
        auto r = MakeRange(starts[i], ends[i]);
        if (paras[i].startOverride)
            r->Prop("Start", *paras[i].startOverride);
        if (paras[i].endOverride)
            r->Prop("End", *paras[i].endOverride);
        return Variant(r);
    });
    p->On("OutlineLevel", [this, i](InvokeKind, const Args&) { return paras[i].level; });
    return p;
}

FakePtr FakeWordDoc::MakeRange(int start, int end)
{
    auto r = MakeFake("Range", log);
    r->Prop("Start", start).Prop("End", end);
    // The range owns its handlers and its Find object, so a strong pointer captured in them would
    // form a cycle and never be freed. Callers must keep the range alive while they use its Find.
    std::weak_ptr<FakeObject> weak = r;
    auto find = MakeFake("Find", log);
    std::weak_ptr<FakeObject> weakFind = find;
    find->On("Style", [this, weakFind](InvokeKind kind, const Args& a) -> Variant {
        auto f = weakFind.lock();
        if (kind == InvokeKind::Put) {
            // The failure is raised before the value is stored, so the previously set style stays
            // in effect.
            if (!failFindStyle.empty() && a.back().ToString() == failFindStyle)
                throw automation::AutomationError("样式不可用");
            f->Prop("StyleValue", a.back());
            return {};
        }
        return f->PropValue("StyleValue");
    });
    find->On("Execute", [this, weak, weakFind](InvokeKind, const Args&) -> Variant {
        auto range = weak.lock();
        auto f = weakFind.lock();
        const int rs = range->PropValue("Start").ToInt32();
        const int re = range->PropValue("End").ToInt32();
        const std::string style = f->PropValue("StyleValue").ToString();
        for (std::size_t i = 0; i < paras.size(); ++i) {
            // A paragraph matches only if it lies wholly inside the range. The range then shrinks
            // to that paragraph, so a caller looking for the next match has to move Start to the
            // old End and widen End again. With findIgnoresStart the same paragraph is found once
            // more.
            if ((findIgnoresStart || starts[i] >= rs) && ends[i] <= re && paras[i].style == style) {
                range->Prop("Start", starts[i]).Prop("End", ends[i]);
                return true;
            }
        }
        return false;
    });
    find->On("Parent", [weak](InvokeKind, const Args&) { return Variant(weak.lock()); });
    r->Prop("Find", Variant(find));
    r->On("Select", [](InvokeKind, const Args&) { return Variant(); });
    r->On("Paragraphs", [this, weak](InvokeKind, const Args&) {
        auto ps = MakeFake("Paragraphs", log);
        // The index passed to Item is ignored: the answer is the paragraph at the range's start at
        // that moment, even after a search has moved it.
        ps->On("Item", [this, weak](InvokeKind, const Args&) {
            return Variant(MakeParagraph(ParaAt(weak.lock()->PropValue("Start").ToInt32())));
        });
        return Variant(ps);
    });
    r->On("Text", [this, weak](InvokeKind, const Args&) {
        auto range = weak.lock();
        return Variant(TextBetween(range->PropValue("Start").ToInt32(), range->PropValue("End").ToInt32()));
    });
    r->On("ListFormat", [this, weak](InvokeKind, const Args&) {
        auto lf = MakeFake("ListFormat", log);
        lf->Prop("ListString", paras[ParaAt(weak.lock()->PropValue("Start").ToInt32())].listString);
        return Variant(lf);
    });
    return r;
}

} // namespace zantoro::test
