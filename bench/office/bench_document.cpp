// Times a large document through the wrappers: open read-only, build the
// chapter tree, then read every chapter's own text and every table cell in
// it, as the check does. Run with a scale factor (default 1: about 1000
// pages, 2000 numbered headings over 4 levels, 300 tables).
#include "office/Document.h"
#include "office/Table.h"
#include "office/WordApp.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include "platform/wordproc/WordProcessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace zantoro;
using namespace zantoro::test;

namespace {

long PeakRssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void Build(const std::string& path, int scale)
{
    DocxBuilder b;
    b.AddHeadingStyles(4);
    b.AddAbstractNum(1, {{0, "chineseCounting", "第%1章"},
                         {1, "decimal", "%1.%2"},
                         {2, "decimal", "%1.%2.%3"},
                         {3, "decimal", "%1.%2.%3.%4"}});
    b.AddNum(1, 1);
    const std::string sentence = "本段落用于测试大文档的读取性能，包含常见的中文文字与标点符号。";
    int tables = 0;
    for (int h = 0; h < 2000 * scale; ++h) {
        const int level = h % 10 == 0 ? 1 : (h % 10 < 4 ? 2 : (h % 10 < 7 ? 3 : 4));
        DocxParagraph p;
        p.text = "标题" + std::to_string(h);
        p.style = "Heading" + std::to_string(level);
        p.numId = 1;
        p.ilvl = level - 1;
        b.AddParagraph(p);
        for (int k = 0; k < 4; ++k) {
            std::string text;
            for (int s = 0; s < 2; ++s)
                text += sentence;
            b.AddParagraph(text);
        }
        if (h % 7 == 3 && tables < 300 * scale) {
            ++tables;
            std::vector<std::vector<std::string>> cells;
            for (int r = 0; r < 6; ++r)
                cells.push_back({"项目" + std::to_string(r), "说明文字" + std::to_string(r), "数值", "备注"});
            DocxTable t = DocxTable::Grid({2000, 3000, 1500, 2000}, cells);
            t.rows[0].cells[0].gridSpan = 2;
            t.rows[0].cells.erase(t.rows[0].cells.begin() + 1);
            b.AddTable(t);
        }
    }
    b.Save(path);
}

void Run(int scale, const TempDir& dir)
{
    const std::string path = dir.file("large" + std::to_string(scale) + ".docx");
    Build(path, scale);
    const auto size = std::filesystem::file_size(path);
    TWordApp app;
    const auto t0 = std::chrono::steady_clock::now();
    auto doc = app.OpenDocumentReadOnly(path);
    const auto t1 = std::chrono::steady_clock::now();
    const auto& chapters = doc->GetChapters();
    const auto t2 = std::chrono::steady_clock::now();
    std::size_t textBytes = 0;
    long cells = 0;
    for (const auto& c : chapters) {
        auto range = doc->GetRange(c->GetHeadingEnd(), c->GetContentEnd());
        automation::Variant r;
        range->GetComRange(r);
        textBytes += r.Get("Text").ToString().size();
        const automation::Variant tables = r.Get("Tables");
        const int n = tables.Get("Count").ToInt32();
        for (int i = 1; i <= n; ++i) {
            TTable t(tables.Call("Item", {i}));
            for (int row = 1; row <= t.GetRowCount(); ++row)
                for (int col = 1; col <= t.GetColCount(); ++col, ++cells)
                    textBytes += t.GetCellValue(row, col).size();
        }
    }
    const auto t3 = std::chrono::steady_clock::now();
    doc->Close();
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("scale %d: file %.1f MB, %zu chapters, %ld cells, %.1f MB text | open %.1f ms, GetChapters %.1f ms, "
                "read %.1f ms, total %.1f ms | peak RSS %ld MB\n",
                scale, size / 1048576.0, chapters.size(), cells, textBytes / 1048576.0, ms(t0, t1), ms(t1, t2),
                ms(t2, t3), ms(t0, t3), PeakRssKb() / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    wordproc::RegisterWordProcessor();
    TempDir dir;
    const int scale = argc > 1 ? std::atoi(argv[1]) : 1;
    Run(scale, dir);
    return 0;
}
