#pragma once

// What the check sends for a document: each chapter's packed text, read
// through the built-in word processor by the same steps as the per-document
// pipeline (a document without headings gets the virtual chapter
// "整篇文档" in a temporary copy; empty and heading-only chapters send
// nothing).

#include "app/workflow/DocCheckState.h"
#include "app/workflow/OfficeChapterText.h"
#include "app/workflow/ProofreadPrompt.h"
#include "office/Document.h"
#include "office/WordApp.h"
#include "platform/wordproc/WordProcessor.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zantoro::test {

struct PackedChapter {
    std::string number;
    std::string title;
    // The chapter's chunk text without its tag line; empty when it sends nothing.
    std::string text;
};

// chunkLimit is large by default so that every chapter fits one chunk.
inline std::vector<PackedChapter> PackDocument(const std::string& path, int chunkLimit = 1 << 24)
{
    wordproc::RegisterWordProcessor();
    TWordApp app;
    std::unique_ptr<TDocument> doc = app.OpenDocumentReadOnly(path);
    std::string copy;
    if (doc->GetChapters().empty()) {
        copy = path + ".virtual.docx";
        doc->SaveAs(copy);
        doc->Close();
        doc = app.OpenDocument(copy);
        doc->SelectAt(0);
        doc->InsertHeading(1, "整篇文档");
        doc->ClearCache();
    }
    TDocCheckState state;
    state.SetChunkLimit(chunkLimit);
    std::vector<PackedChapter> out;
    int cid = 0;
    for (const auto& chapter : doc->GetChapters()) {
        ++cid;
        PackedChapter packed{chapter->GetNumber(), chapter->GetTitle(), {}};
        if (!chapter->IsEmpty() && !chapter->IsHeadingOnly()) {
            const std::size_t before = state.Tasks().size();
            state.BeginChapter(cid);
            ExtractChapterContent(state, *chapter, *doc);
            state.FlushBatch();
            const std::string tag = "[@CID]" + std::to_string(cid) + "[/@CID]\n";
            for (std::size_t t = before; t < state.Tasks().size(); ++t) {
                std::string chunk = state.Tasks()[t]->Text.substr(ProofreadPrompt.size());
                if (chunk.starts_with(tag))
                    chunk.erase(0, tag.size());
                packed.text += chunk;
            }
        }
        out.push_back(std::move(packed));
    }
    doc->Close();
    if (!copy.empty())
        std::filesystem::remove(copy);
    return out;
}

} // namespace zantoro::test
