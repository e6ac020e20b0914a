#pragma once

// The automation objects of the built-in word processor. Each answers the
// members that callers reach by name (case-insensitive) with the effects of
// the word processor's object model; anything else raises UnknownMemberError,
// a failing member raises AutomationError.

#include "platform/automation/Object.h"
#include "platform/wordproc/DocModel.h"
#include "platform/wordproc/OfficeConverter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zantoro::wordproc {

using automation::Args;
using automation::InvokeKind;
using automation::Object;
using automation::Variant;

// What the application object and its children share: the options, the open
// documents and the one selection (of the active document).
struct AppState {
    bool visible = true;
    bool screenUpdating = true;
    Variant displayAlerts = -1;
    bool checkSpelling = true;
    bool checkGrammar = true;
    bool pagination = true;
    bool quit = false;
    std::vector<std::shared_ptr<DocModel>> documents;
    std::shared_ptr<DocModel> active;
    std::int64_t selectionStart = 0;
    std::int64_t selectionEnd = 0;
    OfficeConverter converter;

    void CheckRunning() const;
    void Forget(const std::shared_ptr<DocModel>& doc);
};
using AppPtr = std::shared_ptr<AppState>;
using DocPtr = std::shared_ptr<DocModel>;

class ApplicationObject : public Object {
public:
    explicit ApplicationObject(AppPtr app) : app_(std::move(app)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override;

private:
    AppPtr app_;
};

class DocumentObject : public Object {
public:
    DocumentObject(AppPtr app, DocPtr doc) : app_(std::move(app)), doc_(std::move(doc)) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override;

private:
    AppPtr app_;
    DocPtr doc_;
};

// Search options and progress of a range's Find.
struct FindState {
    int style = -1;
    bool styleSet = false;
    std::string text;
    bool forward = true;
    bool format = false;
    bool matchCase = false;
    bool matchWholeWord = false;
    bool hasMatch = false;
    std::int64_t matchStart = 0;
    std::int64_t matchEnd = 0;
    std::int64_t boundStart = 0;
    std::int64_t boundEnd = 0;
    // A forward search never returns a match that starts before the end of
    // its previous one (until Style or Text is set again), so a caller that
    // fails to move the range past a match cannot make the search run forever.
    std::int64_t progress = 0;
    std::uint64_t generation = 0;
};

class RangeObject : public Object {
public:
    RangeObject(AppPtr app, DocPtr doc, std::int64_t start, std::int64_t end);
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override;

    bool Execute();
    FindState& find() { return find_; }
    const DocPtr& doc() const { return doc_; }
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }
    void SetStart(std::int64_t v);
    void SetEnd(std::int64_t v);

private:
    AppPtr app_;
    DocPtr doc_;
    std::int64_t start_;
    std::int64_t end_;
    FindState find_;
};

Variant MakeRange(const AppPtr& app, const DocPtr& doc, std::int64_t start, std::int64_t end);
Variant MakeStyle(const DocPtr& doc, int index);
Variant MakeStyles(const DocPtr& doc);
Variant MakeParagraphs(const AppPtr& app, const DocPtr& doc, std::int64_t start, std::int64_t end);
Variant MakeTables(const AppPtr& app, const DocPtr& doc, std::int64_t start, std::int64_t end);
Variant MakeCells(const DocPtr& doc, std::int64_t start, std::int64_t end);
Variant MakeSelection(const AppPtr& app);
// The style index a Style argument names: a name or a style object.
int ResolveStyleArgument(const DocPtr& doc, const Variant& value);

// Arguments as positions and counts.
std::int64_t ToPosition(const Variant& v);
int ToIndex(const Variant& v);
[[noreturn]] void ThrowNoSuchMember();

} // namespace zantoro::wordproc
