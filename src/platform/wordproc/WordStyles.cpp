/*
 * Exposes a document's styles as a collection, single styles and their paragraph format, and turns
 * the style arguments callers pass into indices. A style is known throughout by its zero-based
 * index in the document's collection; its data is read again on each call, not copied. Callers may
 * name a style by text, by a number from 1, or by a negative built-in number, and these forms are
 * turned into an index before a StyleObject is made.
 */
#include "platform/automation/AutomationError.h"
#include "platform/wordproc/Utf8.h"
#include "platform/wordproc/WordObjects.h"

namespace zantoro::wordproc {

using automation::Arg;
using automation::AutomationError;

namespace {

// A name lookup that also finds a built-in heading the document does not
// carry yet ("heading 2" or "标题 2"), as the word processor does.
int LookupStyleName(const DocPtr& doc, const std::string& name)
{
    const int index = doc->Styles().FindByName(name);
    if (index >= 0)
        return index;
    for (const char* prefix : {"heading ", "标题 "}) {
        const std::string p = prefix;
        // Exactly one digit from 1 to 9 may follow the prefix, so "heading 10" is not taken.
        // Lowering the ASCII letters lets "Heading 2" match. Digit 2 becomes built-in number -3,
        // and the nine headings run from -2 to -10.
        if (name.size() == p.size() + 1 && AsciiLower(name.substr(0, p.size())) == p && name.back() >= '1' &&
            name.back() <= '9')
            return doc->Styles().FindBuiltin(-(name.back() - '0') - 1);
    }
    return -1;
}

class StyleParagraphFormatObject : public Object {
public:
    StyleParagraphFormatObject(DocPtr doc, int index) : doc_(std::move(doc)), index_(index) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (Is(member, "OutlineLevel"))
            return doc_->Styles().At(index_).outlineLevel;
        ThrowUnknown("ParagraphFormat", member);
    }

private:
    DocPtr doc_;
    int index_;
};

// One style of the document's collection. Word numbers style types 1
// (paragraph), 2 (character), 3 (table) and 4 (list).
class StyleObject : public Object {
public:
    // The pair of document and index is the style's whole identity. If the collection were
    // reordered, an existing object would describe a different style.
    StyleObject(DocPtr doc, int index) : doc_(std::move(doc)), index_(index) {}
    int index() const { return index_; }
    const DocPtr& doc() const { return doc_; }

    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        const auto& s = doc_->Styles().At(index_);
        if (Is(member, "Type"))
            return s.type;
        if (Is(member, "NameLocal"))
            return s.nameLocal;
        if (Is(member, "InUse"))
            return doc_->StyleInUse(index_);
        if (Is(member, "ParagraphFormat"))
            return Variant(std::make_shared<StyleParagraphFormatObject>(doc_, index_));
        ThrowUnknown("Style", member);
    }

private:
    DocPtr doc_;
    int index_;
};

class StylesObject : public Object {
public:
    explicit StylesObject(DocPtr doc) : doc_(std::move(doc)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (Is(member, "Count"))
            return doc_->Styles().Count();
        if (Is(member, "Item")) {
            const Variant& key = Arg(args, 0);
            int index = -1;
            // A string is taken as a name, even if it holds digits. Numbers from 1 are positions,
            // so Item(1) is index 0; negative ones are built-in numbers; 0 and positions past the
            // end leave -1 and fail.
            if (key.IsString()) {
                index = LookupStyleName(doc_, key.ToString());
            } else {
                const int i = ToIndex(key);
                if (i >= 1 && i <= doc_->Styles().Count())
                    index = i - 1;
                else if (i < 0)
                    index = doc_->Styles().FindBuiltin(i);
            }
            if (index < 0)
                ThrowNoSuchMember();
            return MakeStyle(doc_, index);
        }
        ThrowUnknown("Styles", member);
    }

private:
    DocPtr doc_;
};

} // namespace

// Does not check the index, so callers have to rule out a negative one first.
Variant MakeStyle(const DocPtr& doc, int index)
{
    return Variant(std::make_shared<StyleObject>(doc, index));
}

Variant MakeStyles(const DocPtr& doc)
{
    return Variant(std::make_shared<StylesObject>(doc));
}

int ResolveStyleArgument(const DocPtr& doc, const Variant& value)
{
    if (value.IsObject()) {
        // An index means something only within its own collection, so a style object from another
        // document is refused, even if that document has a style of the same name.
        auto* style = dynamic_cast<StyleObject*>(value.ToObject().get());
        if (!style || style->doc() != doc)
            throw AutomationError("样式参数不是本文档的样式");
        return style->index();
    }
    if (!value.IsString()) {
        const int i = ToIndex(value);
        // Zero needs no case of its own: it becomes -1 here and fails the range check with the
        // other bad numbers.
        const int index = i < 0 ? doc->Styles().FindBuiltin(i) : i - 1;
        if (index < 0 || index >= doc->Styles().Count())
            ThrowNoSuchMember();
        return index;
    }
    const int index = LookupStyleName(doc, value.ToString());
    if (index < 0)
        throw AutomationError("找不到样式：" + value.ToString());
    return index;
}

} // namespace zantoro::wordproc
