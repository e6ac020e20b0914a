#pragma once

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/WordProcessor.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zantoro::wordproc::testing {

using automation::Variant;
using test::DocxBuilder;

// A word-processor application and a folder for fixtures.
class WordTest : public ::testing::Test {
public:
    // This runs again for each test in the same process, so registering has to tolerate being
    // repeated.
    void SetUp() override
    {
        RegisterWordProcessor();
        app = Variant(automation::ClassRegistry::Create("KWPS.Application"));
    }
    void TearDown() override { app.Call("Quit"); }

    Variant OpenReadOnly(const std::string& path)
    {
        return app.Get("Documents").Call("Open", {path, Variant::Omitted(), true});
    }
    Variant Open(const std::string& path) { return app.Get("Documents").Call("Open", {path}); }
    Variant Build(const DocxBuilder& b, const std::string& name = "fixture.docx")
    {
        const std::string path = dir.file(name);
        b.Save(path);
        return OpenReadOnly(path);
    }
    // Writes an executable shell script called name in dir that runs body;
    // returns its path.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = dir.file(name);
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // A package "result.docx" in dir, for stand-in converters to hand back.
    void SaveResultPackage()
    {
        DocxBuilder b;
        b.AddParagraph("转换结果");
        b.Save(dir.file("result.docx"));
    }

    // Declared before app, so app is destroyed first, while the folder object still exists.
    test::TempDir dir;
    Variant app;
};

// The .doc LibreOffice (soffice) writes from the .docx at docxPath, in a
// sub-folder "doc" of scratch; empty when it wrote none.
inline std::string SaveAsDoc(const std::string& soffice, const std::string& docxPath, const test::TempDir& scratch)
{
    const auto out = scratch.path() / "doc";
    std::filesystem::create_directory(out);
    // The profile inside scratch keeps the conversion apart from the user's own LibreOffice
    // settings and from an instance that is already running.
    const int rc = RunProcess(soffice,
                              {soffice, "-env:UserInstallation=file://" + (scratch.path() / "p").string(), "--headless",
                               "--convert-to", "doc", "--outdir", out.string(), docxPath},
                              std::chrono::seconds(180));
    const auto path = out / std::filesystem::path(docxPath).filename().replace_extension(".doc");
    // Both the exit code and the file are checked, so a run that reports success without writing
    // anything still gives an empty result.
    return rc == 0 && std::filesystem::exists(path) ? path.string() : std::string();
}

inline std::string ParagraphText(const Variant& paragraph)
{
    return paragraph.Get("Range").Get("Text").ToString();
}

} // namespace zantoro::wordproc::testing
