/*
 * Answers by-name calls on a stretch of a document, held as start and end positions in UTF-16
 * units, and runs the search that moves such a stretch from match to match. A range hands out
 * smaller objects on request: the list, paragraph and format objects get a copy of its positions,
 * while Find keeps the range itself, so a match shows in the caller's range. Paragraph indices go
 * stale when the document is edited, so they are either looked up from positions at each call or
 * checked against the document's generation first.
 */
#include "platform/automation/AutomationError.h"
#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/WordObjects.h"

#include <algorithm>
#include <tuple>

namespace zantoro::wordproc {

using automation::Arg;
using automation::AutomationError;

namespace {

// The assigned value is the last argument of a put, behind any index arguments. Empty arguments
// ask for index 0, since size() - 1 would wrap around to a huge index.
const Variant& PutValue(const Args& args)
{
    return Arg(args, args.empty() ? 0 : args.size() - 1);
}

// Keeps positions rather than a paragraph index, so each call finds the first paragraph of the
// stretch anew, also after an edit.
class ListFormatObject : public Object {
public:
    ListFormatObject(DocPtr doc, std::int64_t start, std::int64_t end) : doc_(std::move(doc)), start_(start), end_(end)
    {
    }
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (Is(member, "ListString"))
            return doc_->ListString(doc_->ParagraphsIn(start_, end_).first);
        ThrowUnknown("ListFormat", member);
    }

private:
    DocPtr doc_;
    std::int64_t start_, end_;
};

// Alignment reads the first paragraph's own w:jc (0 left, 1 centre,
// 2 right, 3 justified, 4 distributed); a put sets every paragraph of the range.
class ParagraphFormatObject : public Object {
public:
    ParagraphFormatObject(DocPtr doc, std::int64_t start, std::int64_t end)
        : doc_(std::move(doc)), start_(start), end_(end)
    {
    }
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (Is(member, "Alignment")) {
            if (kind == InvokeKind::Put) {
                doc_->SetAlignment(start_, end_, ToIndex(PutValue(args)));
                return {};
            }
            return doc_->Alignment(doc_->ParagraphsIn(start_, end_).first);
        }
        if (Is(member, "OutlineLevel"))
            return doc_->Paragraph(doc_->ParagraphsIn(start_, end_).first).outlineLevel;
        ThrowUnknown("ParagraphFormat", member);
    }

private:
    DocPtr doc_;
    std::int64_t start_, end_;
};

// One paragraph. It follows its w:p through edits of the document; a row-end
// mark keeps its place by position.
class ParagraphObject : public Object {
public:
    // The later initialisers read the member doc_, as the parameter has been moved from; doc_ must
    // therefore stay declared ahead of generation_, node_ and start_.
    ParagraphObject(AppPtr app, DocPtr doc, int index)
        : app_(std::move(app)), doc_(std::move(doc)), index_(index), generation_(doc_->Generation()),
          node_(doc_->Paragraph(index).node), start_(doc_->Paragraph(index).start)
    {
    }
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        const auto& p = doc_->Paragraph(Locate());
        if (Is(member, "Range"))
            return MakeRange(app_, doc_, p.start, p.end());
        if (Is(member, "OutlineLevel"))
            return p.outlineLevel;
        ThrowUnknown("Paragraph", member);
    }

private:
    // Gives the paragraph's current index. While the generation is unchanged the stored index
    // holds; after an edit the paragraphs are scanned for the same node, which costs one pass per
    // generation.
    int Locate()
    {
        if (generation_ == doc_->Generation())
            return index_;
        int found = -1;
        if (node_) {
            for (int i = 0; i < doc_->ParagraphCount() && found < 0; ++i)
                if (doc_->Paragraph(i).node == node_)
                    found = i;
        }
        // Reached without a node, or when the node is no longer among the paragraphs: whatever
        // paragraph now lies at the last known start takes its place.
        if (found < 0)
            found = doc_->ParagraphAt(start_);
        index_ = found;
        generation_ = doc_->Generation();
        // Refreshed along with the index, so that a later fallback by position starts from where
        // the paragraph was last seen.
        start_ = doc_->Paragraph(found).start;
        return found;
    }

    AppPtr app_;
    DocPtr doc_;
    int index_;
    std::uint64_t generation_;
    pugi::xml_node node_;
    std::int64_t start_;
};

// The paragraphs overlapping a range; after an edit of the document the
// collection is taken again from the same positions.
class ParagraphsObject : public Object {
public:
    ParagraphsObject(AppPtr app, DocPtr doc, std::int64_t start, std::int64_t end)
        : app_(std::move(app)), doc_(std::move(doc)), start_(start), end_(end)
    {
        Refresh();
    }
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (generation_ != doc_->Generation())
            Refresh();
        if (Is(member, "Count"))
            return last_ - first_;
        if (Is(member, "Item")) {
            const int i = ToIndex(Arg(args, 0));
            // Item counts from 1. With first_ 4 and last_ 7 there are three items: Item(2) is
            // paragraph 5, and Item(0) or Item(4) raises.
            if (i < 1 || i > last_ - first_)
                ThrowNoSuchMember();
            return Variant(std::make_shared<ParagraphObject>(app_, doc_, first_ + i - 1));
        }
        ThrowUnknown("Paragraphs", member);
    }

private:
    void Refresh()
    {
        // The pair is half-open: last_ is one behind the last paragraph, so last_ - first_ is the
        // count.
        std::tie(first_, last_) = doc_->ParagraphsIn(start_, end_);
        generation_ = doc_->Generation();
    }

    AppPtr app_;
    DocPtr doc_;
    std::int64_t start_, end_;
    int first_ = 0, last_ = 0;
    std::uint64_t generation_ = 0;
};

// Has no state of its own: options and progress live in the range, so every Find object taken from
// one range sees the same settings.
class FindObject : public Object {
public:
    explicit FindObject(std::shared_ptr<RangeObject> range) : range_(std::move(range)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        range_->doc()->CheckOpen();
        auto& f = range_->find();
        const bool put = kind == InvokeKind::Put;
        if (Is(member, "Execute"))
            return range_->Execute();
        if (Is(member, "Parent"))
            return Variant(std::static_pointer_cast<Object>(range_));
        if (Is(member, "Style")) {
            if (put) {
                f.style = ResolveStyleArgument(range_->doc(), PutValue(args));
                f.styleSet = true;
                // Forgetting the match makes the next search look inside the range as it stands.
                // With the range on a match at 10 to 15, a new Text is first sought within 10 to
                // 15, not behind 15.
                f.hasMatch = false;
                f.progress = 0;
                return {};
            }
            return f.styleSet ? MakeStyle(range_->doc(), f.style) : Variant("");
        }
        if (Is(member, "Text")) {
            if (put) {
                f.text = PutValue(args).ToString();
                f.hasMatch = false;
                f.progress = 0;
                return {};
            }
            return f.text;
        }
        // The four switches share one read and write path through this pointer. Unlike Style and
        // Text, setting one keeps the last match and the progress.
        bool* flag = nullptr;
        if (Is(member, "Forward"))
            flag = &f.forward;
        else if (Is(member, "Format"))
            flag = &f.format;
        else if (Is(member, "MatchCase"))
            flag = &f.matchCase;
        else if (Is(member, "MatchWholeWord"))
            flag = &f.matchWholeWord;
        if (!flag)
            ThrowUnknown("Find", member);
        if (put) {
            *flag = PutValue(args).ToBool();
            return {};
        }
        return *flag;
    }

private:
    std::shared_ptr<RangeObject> range_;
};

// Only ASCII letters, digits and the underscore count. Bytes of a multi-byte UTF-8 character do
// not, so "cat" directly between two Chinese characters passes as a whole word.
bool IsWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

} // namespace

// Keeps 0 <= start <= end <= document end, which the setters also maintain. In a document ending
// at 50, a request for 30 to 10 gives the empty range 30 to 30.
RangeObject::RangeObject(AppPtr app, DocPtr doc, std::int64_t start, std::int64_t end)
    : app_(std::move(app)), doc_(std::move(doc))
{
    const std::int64_t limit = doc_->End();
    start_ = std::clamp<std::int64_t>(start, 0, limit);
    end_ = std::clamp<std::int64_t>(end, 0, limit);
    if (end_ < start_)
        end_ = start_;
}

// A start set behind the end takes the end along: 10 to 20 with start 25 becomes 25 to 25. SetEnd
// does the reverse.
void RangeObject::SetStart(std::int64_t v)
{
    start_ = std::clamp<std::int64_t>(v, 0, doc_->End());
    if (end_ < start_)
        end_ = start_;
}

void RangeObject::SetEnd(std::int64_t v)
{
    end_ = std::clamp<std::int64_t>(v, 0, doc_->End());
    if (start_ > end_)
        start_ = end_;
}

// Searches the range from its start to its end for the first paragraph in
// the Find's style (when Format is on) that holds the Find's text (any text
// when empty). A match moves the range onto it: the part of the paragraph
// inside the searched stretch, paragraph mark included. Executing again
// while the range still is the last match continues behind it.
bool RangeObject::Execute()
{
    auto& f = find_;
    const bool byStyle = f.format && f.styleSet;
    if (!byStyle && f.text.empty())
        return false;
    // Match and progress are positions in the text as it was, so an edit since the last search
    // makes them void.
    if (f.generation != doc_->Generation()) {
        f.hasMatch = false;
        f.progress = 0;
        f.generation = doc_->Generation();
    }
    std::int64_t s = start_, e = end_;
    // Only a range still exactly on the match continues. After a match at 20 to 30 within 0 to
    // 100, a forward search takes 30 to 100 and a backward one 0 to 20; a range the caller has
    // moved is searched afresh.
    if (f.hasMatch && s == f.matchStart && e == f.matchEnd) {
        if (f.forward) {
            s = f.matchEnd;
            e = f.boundEnd;
        } else {
            s = f.boundStart;
            e = f.matchStart;
        }
    }
    // An empty stretch opens up to the document's end, or its start when searching backward. This
    // serves a collapsed range, and also a continued search whose last match ended at the bound.
    if (e <= s) {
        if (f.forward)
            e = doc_->End();
        else
            s = 0;
    }
    // With progress at 30, a range put back to 10 to 100 is searched from 30, and one put back to
    // 10 to 25 has nothing left and fails.
    if (f.forward)
        s = std::max(s, f.progress);
    if (e <= s)
        return false;

    std::string needle = f.matchCase ? f.text : AsciiLower(f.text);
    // Tests one paragraph, clipped to the searched stretch, and writes ms and me only on success.
    auto matchIn = [&](int i, std::int64_t& ms, std::int64_t& me) {
        const auto& p = doc_->Paragraph(i);
        if (byStyle && p.style != f.style)
            return false;
        const std::int64_t from = std::max(p.start, s);
        const std::int64_t to = std::min(p.end(), e);
        if (to <= from)
            return false;
        // An empty needle gets here only in a style search, so the clipped part of the paragraph
        // is itself the match.
        if (needle.empty()) {
            ms = from;
            me = to;
            return true;
        }
        const std::string text = ParagraphText(p, doc_->Styles());
        // Positions count UTF-16 units but the text is UTF-8, so both ends are converted before
        // cutting: in "中a", unit 1 is byte 3.
        const std::size_t b0 = ByteOffsetOfUnits(text, from - p.start);
        const std::size_t b1 = ByteOffsetOfUnits(text, to - p.start);
        const std::string hay = f.matchCase ? text.substr(b0, b1 - b0) : AsciiLower(text.substr(b0, b1 - b0));
        std::size_t at = f.forward ? hay.find(needle) : hay.rfind(needle);
        while (at != std::string::npos) {
            // The start and end of hay count as word boundaries, as there is no neighbouring byte
            // to test.
            const bool wholeOk =
                !f.matchWholeWord || ((at == 0 || !IsWordByte(static_cast<unsigned char>(hay[at - 1]))) &&
                                      (at + needle.size() >= hay.size() ||
                                       !IsWordByte(static_cast<unsigned char>(hay[at + needle.size()]))));
            if (wholeOk) {
                // Converts the byte offset back to a position. For "ab" in "中文ab" with from at
                // 100, the six bytes before it are two units, giving 102 to 104.
                ms = from + Utf16Length(std::string_view(hay).substr(0, at));
                me = ms + Utf16Length(needle);
                return true;
            }
            // A backward search must stop at offset 0: at - 1 would wrap to npos, and rfind would
            // start over from the end without ever finishing.
            at = f.forward ? hay.find(needle, at + 1) : (at == 0 ? std::string::npos : hay.rfind(needle, at - 1));
        }
        return false;
    };

    const auto [first, last] = doc_->ParagraphsIn(s, e);
    std::int64_t ms = 0, me = 0;
    bool found = false;
    if (f.forward) {
        for (int i = first; i < last && !found; ++i)
            found = matchIn(i, ms, me);
    } else {
        for (int i = last - 1; i >= first && !found; --i)
            found = matchIn(i, ms, me);
    }
    // A failed search leaves the range and the last match as they were.
    if (!found)
        return false;
    f.hasMatch = true;
    // These are the bounds of the stretch just searched, after any continuation or progress step,
    // not of the caller's first range.
    f.boundStart = s;
    f.boundEnd = e;
    f.matchStart = ms;
    f.matchEnd = me;
    if (f.forward)
        f.progress = me;
    start_ = ms;
    end_ = me;
    return true;
}

Variant RangeObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    doc_->CheckOpen();
    const bool put = kind == InvokeKind::Put;
    if (Is(member, "Start")) {
        if (put) {
            SetStart(ToPosition(PutValue(args)));
            return {};
        }
        return start_;
    }
    if (Is(member, "End")) {
        if (put) {
            SetEnd(ToPosition(PutValue(args)));
            return {};
        }
        return end_;
    }
    // A put is not answered here; it falls through to the unknown-member error at the end.
    if (Is(member, "Text") && !put)
        return doc_->Text(start_, end_);
    // The selection's positions refer to the active document, so both are set together. They are
    // copies: moving this range later leaves the selection in place.
    if (Is(member, "Select")) {
        app_->active = doc_;
        app_->selectionStart = start_;
        app_->selectionEnd = end_;
        return {};
    }
    // shared_from_this needs the range to be owned by a shared_ptr, as MakeRange creates it.
    if (Is(member, "Find"))
        return Variant(std::make_shared<FindObject>(std::static_pointer_cast<RangeObject>(shared_from_this())));
    if (Is(member, "Paragraphs"))
        return MakeParagraphs(app_, doc_, start_, end_);
    if (Is(member, "Tables"))
        return MakeTables(app_, doc_, start_, end_);
    if (Is(member, "Cells"))
        return MakeCells(doc_, start_, end_);
    if (Is(member, "ListFormat"))
        return Variant(std::make_shared<ListFormatObject>(doc_, start_, end_));
    if (Is(member, "ParagraphFormat"))
        return Variant(std::make_shared<ParagraphFormatObject>(doc_, start_, end_));
    if (Is(member, "Style")) {
        if (put) {
            doc_->ApplyParagraphStyle(start_, end_, ResolveStyleArgument(doc_, PutValue(args)));
            return {};
        }
        // Reads the first paragraph's style only; a negative index, meaning no style, gives an
        // empty value.
        const int style = doc_->Paragraph(doc_->ParagraphsIn(start_, end_).first).style;
        return style < 0 ? Variant() : MakeStyle(doc_, style);
    }
    ThrowUnknown("Range", member);
}

Variant MakeRange(const AppPtr& app, const DocPtr& doc, std::int64_t start, std::int64_t end)
{
    return Variant(std::make_shared<RangeObject>(app, doc, start, end));
}

Variant MakeParagraphs(const AppPtr& app, const DocPtr& doc, std::int64_t start, std::int64_t end)
{
    return Variant(std::make_shared<ParagraphsObject>(app, doc, start, end));
}

} // namespace zantoro::wordproc
