#pragma once

#include "office/Document.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>

namespace zantoro {

// The word-processor application: WPS first, then Microsoft Word, started
// hidden and silent. Opens documents and hands them to the caller, who owns
// them. Initialises automation on the thread in the constructor and
// uninitialises it in the destructor, also when construction fails.
class TWordApp {
public:
    // Raises when neither word processor can be started.
    TWordApp();
    virtual ~TWordApp();
    TWordApp(const TWordApp&) = delete;
    TWordApp& operator=(const TWordApp&) = delete;

    // Quits the application; a second call does nothing.
    void Quit();
    // For reading and writing: ReadOnly False, nothing cached.
    std::unique_ptr<TDocument> OpenDocument(const std::string& path);
    // Read-only: ReadOnly True, which turns position caching on.
    std::unique_ptr<TDocument> OpenDocumentReadOnly(const std::string& path);

    int GetIsMicrosoft() const { return IsMicrosoft; }
    bool IsRunning() const { return !App.IsUnassigned(); }

private:
    void Release();

    automation::Variant App;
    automation::Variant Documents;
    int IsMicrosoft = 0;
};

} // namespace zantoro
