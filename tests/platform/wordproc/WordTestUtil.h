#pragma once

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/WordProcessor.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace zantoro::wordproc::testing {

using automation::Variant;
using test::DocxBuilder;

// A word-processor application and a folder for fixtures.
class WordTest : public ::testing::Test {
public:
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

    test::TempDir dir;
    Variant app;
};

inline std::string ParagraphText(const Variant& paragraph)
{
    return paragraph.Get("Range").Get("Text").ToString();
}

} // namespace zantoro::wordproc::testing
