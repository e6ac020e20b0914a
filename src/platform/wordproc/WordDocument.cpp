/*
 * Carries out calls made by member name on one document, passing content work to the shared
 * DocModel and returning ranges and styles as new objects. Closing also updates the shared
 * AppState, so the application's list and active document stay in step.
 */
#include "platform/automation/AutomationError.h"
#include "platform/wordproc/WordObjects.h"

namespace zantoro::wordproc {

using automation::Arg;
using automation::AutomationError;

Variant DocumentObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    // Stands before CheckOpen, so closing a document twice does nothing the second time.
    if (Is(member, "Close")) {
        // Close(SaveChanges): the engine never saves on close; changes that
        // were not written with SaveAs are discarded.
        if (!doc_->Closed()) {
            doc_->Close();
            app_->Forget(doc_);
        }
        return {};
    }
    doc_->CheckOpen();
    if (Is(member, "Content"))
        return MakeRange(app_, doc_, 0, doc_->End());
    if (Is(member, "Range")) {
        const Variant& s = Arg(args, 0);
        const Variant& e = Arg(args, 1);
        // A missing start means 0 and a missing end the document's end, so Range(5) covers
        // everything from 5 on. Negative positions are rejected here; the rest goes to MakeRange
        // as given.
        const std::int64_t start = s.IsOmitted() ? 0 : ToPosition(s);
        const std::int64_t end = e.IsOmitted() ? doc_->End() : ToPosition(e);
        if (start < 0 || end < 0)
            throw AutomationError("区域位置超出文档范围");
        return MakeRange(app_, doc_, start, end);
    }
    if (Is(member, "Styles"))
        return MakeStyles(doc_);
    if (Is(member, "SaveAs")) {
        const std::string path = Arg(args, 0).ToString();
        if (path.empty())
            throw AutomationError("保存文档失败：文件名为空");
        doc_->SaveAs(path);
        return {};
    }
    if (Is(member, "Application"))
        return Variant(std::make_shared<ApplicationObject>(app_));
    ThrowUnknown("Document", member);
}

} // namespace zantoro::wordproc
