// Chunk packing of 2 MB of chapter text, parsing of a 1 MB answer, and the
// per-chapter commits that store judged chapters.
#include "app/workflow/AnswerParser.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/TaskSink.h"
#include "app/workflow/Utf8Cut.h"
#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"
#include "support/support_TempDir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace zantoro {
namespace {

// Times three stages of a document check without a real document, log or worker pool: packing
// chapters into tasks, parsing an answer, and committing results to SQLite. Stub classes supply
// the text and swallow log lines and tasks, so the packing run measures extraction and chunking
// alone. Inputs are built before the timed loop or while the timer is paused. The packing and
// storing runs install process-wide pointers, the log target and the global database, to objects
// on their own stack, and clear them before those objects go.
class NullLog : public ILogTarget {
public:
    void AppendLine(const std::string&) override {}
};

// Drops the task pointer without keeping or deleting it; the benchmark reads the tasks back from
// the state instead.
class NullSink : public ITaskSink {
public:
    void AddTask(TLumetraTask*) override {}
    void CollectDone() override {}
};

class BenchTable : public ITableText {
public:
    int RowCount() override { return 200; }
    int ColCount() override { return 4; }
    std::string CellValue(int row, int col) override { return " 第" + std::to_string(row) + "行数据，单元格内容 "; }
};

// Paragraphs of about 300 bytes of Chinese prose, one over-long paragraph
// and one table per chapter.
class BenchChapter : public IChapterText {
public:
    explicit BenchChapter(std::size_t bytes)
    {
        const std::string sentence = "这是用于测试分块性能的一段中文句子，其中包含逗号；分号和句号。";
        std::size_t total = 0;
        // The size is tested before each paragraph, so the last one may overshoot. With 102400
        // bytes asked for, a 93-byte sentence gives 280-byte paragraphs, and those at positions 7
        // and 57 grow to 80074 bytes; the loop ends with 58 paragraphs and 175828 bytes.
        while (total < bytes) {
            std::string p;
            if (paras_.size() % 50 == 7) {
                while (p.size() < 80000)
                    p += sentence;
            } else {
                for (int k = 0; k < 3; ++k)
                    p += sentence;
            }
            p += "\r";
            total += p.size();
            paras_.push_back(std::move(p));
        }
        // A 1-based index, compared directly with ReadParagraph's argument: 58 paragraphs put the
        // table at 29.
        tableAt_ = static_cast<int>(paras_.size() / 2);
    }
    int ParagraphCount() override { return static_cast<int>(paras_.size()); }
    // Takes indexes from 1 to ParagraphCount(). At the table's index the stored paragraph is left
    // out and a new table is handed over in its place.
    TParagraphRead ReadParagraph(int index) override
    {
        TParagraphRead read;
        if (index == tableAt_) {
            read.InTable = true;
            read.Table = std::make_unique<BenchTable>();
        } else {
            read.Text = paras_[static_cast<std::size_t>(index - 1)];
        }
        return read;
    }

private:
    std::vector<std::string> paras_;
    int tableAt_;
};

void BM_PackChapters2MB(benchmark::State& st)
{
    NullLog log;
    SetLogMemo(&log);
    std::vector<std::unique_ptr<BenchChapter>> chapters;
    for (int i = 0; i < 20; ++i)
        chapters.push_back(std::make_unique<BenchChapter>(100 * 1024));
    NullSink sink;
    std::size_t tasks = 0;
    for (auto _ : st) {
        // A new state for each iteration, so no tasks or chapter position carry over from the
        // previous one.
        TDocCheckState state;
        state.AttachPool(&sink, state.ChunkLimit());
        state.SetChunkLimit(48 * 1024);
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            state.BeginChapter(static_cast<int>(i + 1));
            state.ExtractChapterContent("bench", *chapters[i]);
        }
        // Must come before the tasks are counted, so that a batch still open after the last
        // chapter is included.
        state.FlushBatch();
        tasks = state.Tasks().size();
        benchmark::DoNotOptimize(state.Tasks().data());
    }
    st.counters["tasks"] = static_cast<double>(tasks);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 20 * 100 * 1024);
    SetLogMemo(nullptr);
}
BENCHMARK(BM_PackChapters2MB)->Unit(benchmark::kMillisecond);

void BM_SplitTextByBytes2MB(benchmark::State& st)
{
    std::string text;
    // Stops at the first whole 49-byte repeat past 2 MiB, 2097200 bytes, which is why the
    // throughput below uses text.size().
    while (text.size() < 2 * 1024 * 1024)
        text += "没有句号的长文本，只有逗号和空格 ";
    for (auto _ : st)
        benchmark::DoNotOptimize(SplitTextByBytes(text, 48 * 1024));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SplitTextByBytes2MB)->Unit(benchmark::kMillisecond);

void BM_ParseAnswer1MB(benchmark::State& st)
{
    std::string answer = "以下是检查结果：\n";
    int n = 0;
    while (answer.size() < 1024 * 1024) {
        ++n;
        // Every third block is drifted, so both tag styles are parsed in one answer. Chapter ids
        // wrap at 40: block 39 carries 39, block 40 carries 0.
        if (n % 3 == 0) // a drifted block: angle brackets, no closing tags
            answer += "<@item><@cid>" + std::to_string(n % 40) + "<@ori>原文片段" + std::to_string(n) +
                      "<@fix>修改建议：应改为正确的写法，原因是用词不当<@type>用词不当\n";
        else
            answer += "[@ITEM][@CID]" + std::to_string(n % 40) + "[/@CID][@ORI]原文片段" + std::to_string(n) +
                      "[/@ORI][@FIX]修改建议：应改为正确的写法，原因是用词不当[/@FIX][@TYPE]错别字,标点符号错误[/"
                      "@TYPE][/@ITEM]\n";
    }
    std::size_t rows = 0;
    for (auto _ : st) {
        std::vector<TFindingRow> results;
        ParseAnswer(answer, results);
        rows = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    st.counters["rows"] = static_cast<double>(rows);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(answer.size()));
}
BENCHMARK(BM_ParseAnswer1MB)->Unit(benchmark::kMillisecond);

// 2000 chapters of a new document stored as the check judges them: one
// transaction per chapter with its one finding and its "checked" status, on a
// fresh check database in write-ahead-log mode.
void BM_StoreCheckedChapters2000(benchmark::State& st)
{
    constexpr int kChapters = 2000;
    for (auto _ : st) {
        st.PauseTiming();
        test::TempDir dir;
        TSQLiteManager db(dir.file("lumetra.idx"));
        // Has to precede CreateCheckTables and the inserts, which take no database argument and
        // work on the global one.
        SetGlobalDB(&db);
        CreateCheckTables();
        const std::int64_t docId = InsertDocRecord(dir.file("a.docx"), "a.docx", 1, kChapters, "c");
        std::vector<TChapterStatusRow> rows;
        for (int c = 1; c <= kChapters; ++c)
            rows.push_back({c, "第" + std::to_string(c) + "章", std::to_string(c), "章节名称", 1 + c % 3});
        {
            // One transaction for all 2000 rows keeps the untimed setup short; its scope closes
            // before the per-chapter transactions start.
            TDbTransaction tx(GetGlobalDB());
            InsertChapterStatuses(docId, rows);
            tx.Commit();
        }
        // Read back after the commit because the findings need the chapter ids the database
        // assigned.
        const auto stored = GetStoredChapters(docId);
        st.ResumeTiming();
        for (const auto& [order, chapter] : stored) {
            TDbTransaction tx(GetGlobalDB());
            InsertCheckResult(docId, chapter.ChapterId, "原文片段", "修改建议", "错别字");
            UpdateChapterStatus(docId, order, "checked", 1);
            tx.Commit();
        }
        st.PauseTiming();
        // Cleared while db still exists; db is then destroyed before dir, the reverse of their
        // declaration, so the folder outlives the database.
        SetGlobalDB(nullptr);
        st.ResumeTiming();
    }
    // Wall time per chapter: the thread that commits waits for it.
    st.counters["per_chapter"] =
        benchmark::Counter(kChapters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Real time also feeds the per_chapter counter, which is inverted into seconds per chapter: a 4 s
// iteration gives 0.002.
BENCHMARK(BM_StoreCheckedChapters2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zantoro

BENCHMARK_MAIN();
