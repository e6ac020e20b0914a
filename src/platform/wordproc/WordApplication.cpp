/*
 * Carries out calls made by member name on the application, its options, its document list and the
 * selection. ApplicationObject hands out the other objects, and all of them share one AppState, so
 * a change made through one shows in the others. Opening a document makes it active and resets the
 * selection, which then works on that document. Quit sets a flag that CheckRunning turns into an
 * error for later calls on the application, the document list and the selection.
 */
#include "platform/automation/AutomationError.h"
#include "platform/wordproc/WordObjects.h"

#include <algorithm>

namespace zantoro::wordproc {

using automation::Arg;
using automation::AutomationError;

void AppState::CheckRunning() const
{
    if (quit)
        throw AutomationError("文字处理程序已退出");
}

// Takes a closed document off the list. If it was active, the last one left becomes active and the
// selection returns to 0, since its positions belonged to the old text. Pass a pointer held
// outside documents, because erasing shifts the elements.
void AppState::Forget(const std::shared_ptr<DocModel>& doc)
{
    std::erase(documents, doc);
    if (active == doc) {
        active = documents.empty() ? nullptr : documents.back();
        selectionStart = selectionEnd = 0;
    }
}

std::int64_t ToPosition(const Variant& v)
{
    // Turns a failed conversion into an AutomationError, the error kind that failing members
    // raise.
    try {
        return v.ToInt64();
    } catch (const Exception&) {
        throw AutomationError("位置参数不是数字");
    }
}

int ToIndex(const Variant& v)
{
    try {
        return v.ToInt32();
    } catch (const Exception&) {
        throw AutomationError("索引参数不是整数");
    }
}

void ThrowNoSuchMember()
{
    throw AutomationError("集合所要求的成员不存在。");
}

namespace {

class OptionsObject : public Object {
public:
    explicit OptionsObject(AppPtr app) : app_(std::move(app)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        // The name selects a flag, and reading and writing then share the code below. An unknown
        // name throws, so slot is set by then.
        bool* slot = nullptr;
        if (Is(member, "CheckSpellingAsYouType"))
            slot = &app_->checkSpelling;
        else if (Is(member, "CheckGrammarAsYouType"))
            slot = &app_->checkGrammar;
        else if (Is(member, "Pagination"))
            slot = &app_->pagination;
        else
            ThrowUnknown("Options", member);
        // In a Put the new value is the last argument.
        if (kind == InvokeKind::Put) {
            *slot = Arg(args, args.size() - 1).ToBool();
            return {};
        }
        return *slot;
    }

private:
    AppPtr app_;
};

class DocumentsObject : public Object {
public:
    explicit DocumentsObject(AppPtr app) : app_(std::move(app)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        app_->CheckRunning();
        if (Is(member, "Open")) {
            // Open(FileName, ConfirmConversions, ReadOnly, ...)
            const std::string path = Arg(args, 0).ToString();
            const Variant& ro = Arg(args, 2);
            // A ReadOnly that is left out or unassigned means false and is not converted.
            const bool readOnly = !ro.IsOmitted() && !ro.IsUnassigned() && ro.ToBool();
            // Opening comes before the changes to the shared state, so if it throws, the list, the
            // active document and the selection stay as they were.
            auto doc = DocModel::Open(path, readOnly, app_->converter);
            app_->documents.push_back(doc);
            app_->active = doc;
            app_->selectionStart = app_->selectionEnd = 0;
            return Variant(std::make_shared<DocumentObject>(app_, doc));
        }
        if (Is(member, "Count"))
            return static_cast<int>(app_->documents.size());
        if (Is(member, "Item")) {
            const int i = ToIndex(Arg(args, 0));
            // Items count from 1: with two documents, 1 and 2 are valid, while 0 and 3 throw.
            if (i < 1 || i > static_cast<int>(app_->documents.size()))
                ThrowNoSuchMember();
            return Variant(std::make_shared<DocumentObject>(app_, app_->documents[static_cast<std::size_t>(i - 1)]));
        }
        ThrowUnknown("Documents", member);
    }

private:
    AppPtr app_;
};

// The insertion point or selected stretch of the active document.
// Typing replaces nothing: TypeText inserts at Start and moves the
// insertion point behind the text, TypeParagraph inserts a paragraph mark.
class SelectionObject : public Object {
public:
    explicit SelectionObject(AppPtr app) : app_(std::move(app)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        app_->CheckRunning();
        auto doc = app_->active;
        // Start, End and the typing members all need an open active document, so this check stands
        // before them.
        if (!doc || doc->Closed())
            throw AutomationError("没有打开的文档，无法使用选定内容");
        if (Is(member, "Start") || Is(member, "End")) {
            // A reference, so that the address comparison below can tell which end was set.
            auto& slot = Is(member, "Start") ? app_->selectionStart : app_->selectionEnd;
            if (kind == InvokeKind::Put) {
                slot = std::clamp<std::int64_t>(ToPosition(Arg(args, args.size() - 1)), 0, doc->End());
                // Keeps Start from passing End by moving the other end along: with 5 to 8
                // selected, setting Start to 10 gives 10 to 10, and setting End to 3 gives 3 to 3.
                if (app_->selectionEnd < app_->selectionStart) {
                    if (&slot == &app_->selectionStart)
                        app_->selectionEnd = slot;
                    else
                        app_->selectionStart = slot;
                }
                return {};
            }
            return slot;
        }
        if (Is(member, "TypeText")) {
            const auto pos = doc->InsertText(app_->selectionStart, Arg(args, 0).ToString());
            // Both ends move to the returned position, so repeated calls add text in reading
            // order.
            app_->selectionStart = app_->selectionEnd = pos;
            return {};
        }
        if (Is(member, "TypeParagraph")) {
            const auto pos = doc->InsertParagraphMark(app_->selectionStart);
            app_->selectionStart = app_->selectionEnd = pos;
            return {};
        }
        ThrowUnknown("Selection", member);
    }

private:
    AppPtr app_;
};

} // namespace

Variant MakeSelection(const AppPtr& app)
{
    return Variant(std::make_shared<SelectionObject>(app));
}

Variant ApplicationObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    const bool put = kind == InvokeKind::Put;
    // On an empty list size() - 1 would wrap to a huge index, so argument 0 is asked for instead.
    const Variant& value = Arg(args, args.empty() ? 0 : args.size() - 1);
    // Handled before CheckRunning, so a second Quit finds an empty list and returns quietly.
    // Documents are closed directly, because Forget would erase from the list while the loop runs
    // over it.
    if (Is(member, "Quit")) {
        for (auto& doc : app_->documents)
            doc->Close();
        app_->documents.clear();
        app_->active.reset();
        app_->quit = true;
        return {};
    }
    app_->CheckRunning();
    if (Is(member, "Visible")) {
        if (put)
            app_->visible = value.ToBool();
        return put ? Variant() : Variant(app_->visible);
    }
    if (Is(member, "ScreenUpdating")) {
        if (put)
            app_->screenUpdating = value.ToBool();
        return put ? Variant() : Variant(app_->screenUpdating);
    }
    if (Is(member, "DisplayAlerts")) {
        // Kept as the Variant that was passed, without conversion, so reading it returns the same
        // kind of value.
        if (put)
            app_->displayAlerts = value;
        return put ? Variant() : app_->displayAlerts;
    }
    // Each request creates a new wrapper; the settings live in AppState and outlast it.
    if (Is(member, "Options"))
        return Variant(std::make_shared<OptionsObject>(app_));
    if (Is(member, "Documents"))
        return Variant(std::make_shared<DocumentsObject>(app_));
    if (Is(member, "Selection"))
        return MakeSelection(app_);
    ThrowUnknown("Application", member);
}

} // namespace zantoro::wordproc
