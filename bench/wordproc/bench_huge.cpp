// Memory and time of the engine on a document.xml far beyond real sizes:
// the body of the generated 1000-page report repeated until document.xml has
// the size asked for (default 525 MB, just inside the 512 MiB part limit),
// stored without compression so that unzipping costs nothing and the XML
// itself is what is measured. Each size is read in a fresh process (open,
// then every paragraph's and every table's text, as the check reads them),
// which prints its own peak resident
// memory; the ratio to the XML size and the time per MB show whether both
// stay linear.
//
// Usage: bench_wordproc_huge [MB ...]   (MB of 10^6 bytes; default: 66 131 262 525)

#include "platform/automation/ClassRegistry.h"
#include "platform/wordproc/WordProcessor.h"
#include "support/support_ChildProcess.h"
#include "support/support_DocxLargeDocument.h"
#include "support/support_PeakMemory.h"
#include "support/support_TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <zip.h>

using zantoro::automation::Variant;

namespace {

std::string ReadEntry(zip_t* z, const char* name)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    std::string out(st.size, '\0');
    zip_file_t* f = zip_fopen(z, name, 0);
    zip_fread(f, out.data(), out.size());
    zip_fclose(f);
    return out;
}

// The generated report, its body repeated to about `megabytes` of XML,
// written with every part stored.
void MakeHuge(const std::string& path, std::size_t megabytes, const std::string& scratch)
{
    zantoro::test::WriteLargeDocx(scratch, 1);
    int error = 0;
    zip_t* in = zip_open(scratch.c_str(), ZIP_RDONLY, &error);
    const std::string xml = ReadEntry(in, "word/document.xml");
    const auto bodyStart = xml.find("<w:body>") + 8;
    const auto bodyEnd = xml.find("<w:sectPr");
    const std::string head = xml.substr(0, bodyStart);
    const std::string body = xml.substr(bodyStart, bodyEnd - bodyStart);
    const std::string tail = xml.substr(bodyEnd);
    std::string huge = head;
    const std::size_t target = megabytes * 1000000;
    huge.reserve(target + body.size());
    while (huge.size() + body.size() + tail.size() <= target)
        huge += body;
    huge += tail;

    zip_t* out = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<std::string> keep;
    const zip_int64_t n = zip_get_num_entries(in, 0);
    keep.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(in, static_cast<zip_uint64_t>(i), 0);
        keep.push_back(std::string(name) == "word/document.xml" ? huge : ReadEntry(in, name));
        zip_source_t* src = zip_source_buffer(out, keep.back().data(), keep.back().size(), 0);
        const zip_int64_t index = zip_file_add(out, name, src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(out, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(out);
    zip_discard(in);
}

int Read(const std::string& path, double xmlMb)
{
    zantoro::wordproc::RegisterWordProcessor();
    const long baseKb = static_cast<long>(zantoro::test::PeakResidentBytes() / 1024);
    auto app = Variant(zantoro::automation::ClassRegistry::Create("KWPS.Application"));
    const auto t0 = std::chrono::steady_clock::now();
    auto doc = app.Get("Documents").Call("Open", {path, Variant::Omitted(), true});
    const auto t1 = std::chrono::steady_clock::now();
    const long openedKb = static_cast<long>(zantoro::test::PeakResidentBytes() / 1024);
    // Read as the check reads: paragraph by paragraph, a table as a whole.
    auto paragraphs = doc.Get("Content").Get("Paragraphs");
    const int count = paragraphs.Get("Count").ToInt32();
    std::size_t bytes = 0;
    int tables = 0;
    for (int i = 1; i <= count; ++i) {
        auto range = paragraphs.Get("Item", {i}).Get("Range");
        auto inTable = range.Get("Tables");
        if (inTable.Get("Count").ToInt32() > 0) {
            auto tableRange = inTable.Get("Item", {1}).Get("Range");
            bytes += tableRange.Get("Text").ToString().size();
            i += tableRange.Get("Paragraphs").Get("Count").ToInt32() - 1;
            ++tables;
            continue;
        }
        bytes += range.Get("Text").ToString().size();
    }
    const auto t2 = std::chrono::steady_clock::now();
    const long peakKb = static_cast<long>(zantoro::test::PeakResidentBytes() / 1024);
    doc.Call("Close", {0});
    app.Call("Quit");
    const double open = std::chrono::duration<double>(t1 - t0).count();
    const double pass = std::chrono::duration<double>(t2 - t1).count();
    std::printf(
        "document.xml %7.1f MB: open %6.2f s, text of all paragraphs and %d tables %5.2f s (%.2f s/MB) | peak RSS "
        "%7.1f MB = %.2f MB per MB of XML (open alone %.2f; %.1f MB before opening) | %.1f MB text\n",
        xmlMb, open, tables, pass, (open + pass) / xmlMb, peakKb / 1024.0, (peakKb - baseKb) / 1024.0 / xmlMb,
        (openedKb - baseKb) / 1024.0 / xmlMb, baseKb / 1024.0, bytes / 1048576.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--read")
        return Read(argv[2], std::atof(argv[3]));
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty())
        sizes = {66, 131, 262, 525};
    zantoro::test::TempDir dir;
    for (std::size_t mb : sizes) {
        const std::string path = dir.file("huge-" + std::to_string(mb) + ".docx");
        MakeHuge(path, mb, dir.file("source.docx"));
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        zip_stat_t st;
        zip_stat(z, "word/document.xml", 0, &st);
        zip_discard(z);
        const double xmlMb = static_cast<double>(st.size) / 1e6;
        if (zantoro::test::RunChild({"/proc/self/exe", "--read", path, std::to_string(xmlMb)}) != 0)
            std::printf("document.xml %7.1f MB: the reading process failed\n", xmlMb);
        std::filesystem::remove(path);
    }
    return 0;
}
