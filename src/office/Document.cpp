/*
 * Drives a word processor document through automation and derives its chapter tree. GetChapters
 * starts the chain on first use: style names with an outline level are collected, each is searched
 * for, the hits are sorted by position, and LoadChapters links them. The results stay in members,
 * so after edits the old tree is returned until ClearCache drops it. Chapters point to heading
 * paragraphs and PathMap points to chapters, so these are dropped together. The heading inserts
 * work separately, on the application's selection, and leave the cached tree alone.
 */
#include "office/Document.h"

#include "platform/core/Ascii.h"
#include "platform/core/Exception.h"
#include "store/logger.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace zantoro {

using automation::Variant;

namespace {

// Steady clock: only the difference between two readings means anything, and changes to the system
// time do not disturb it.
std::int64_t TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* const kQuote = "\"";

} // namespace

TDocument::TDocument(Variant docObj) : Doc(std::move(docObj)) {}

TDocument::~TDocument()
{
    // Chapters point into the heading-paragraph list: free them first.
    Chapters.reset();
    HeadingParagraphs.reset();
    OutlineStyles.reset();
    OutlineStyleNames.reset();
    PathMap.clear();
}

void TDocument::SaveAs(const std::string& path)
{
    if (!Doc.IsEmpty())
        Doc.Call("SaveAs", {path});
}

void TDocument::Close()
{
    if (!Doc.IsEmpty()) {
        try {
            Doc.Call("Close", {0});
        } catch (const std::exception& e) {
            Log(std::string("Close: COM调用失败(Word进程可能已退出): ") + e.what());
        }
    }
    // The reference is dropped even when the call failed, for instance because the process has
    // gone, so IsClosed is true afterwards.
    Doc = Variant();
}

std::unique_ptr<TRange> TDocument::GetRange(int startPos, int endPos)
{
    return std::make_unique<TRange>(Doc.Call("Range", {startPos, endPos}));
}

int TDocument::GetContentEnd()
{
    return Doc.Get("Content").Get("End").ToInt32();
}

void TDocument::SelectAt(int pos)
{
    // Start and end are equal, so this places the caret and marks no text.
    Doc.Call("Range", {pos, pos}).Call("Select");
}

void TDocument::GetSelection(Variant& sel)
{
    if (Doc.IsEmpty()) {
        sel = Variant();
        return;
    }
    // This is the application's selection, not one tied to this document: it lies in whichever
    // document is active.
    sel = Doc.Get("Application").Get("Selection");
}

const TChapterList& TDocument::GetChapters()
{
    // The returned list and its chapters are valid until ClearCache or the next LoadChapters.
    if (!Chapters)
        LoadChapters();
    return *Chapters;
}

void TDocument::ClearCache()
{
    HeadingParagraphs.reset();
    Chapters.reset();
    PathMap.clear();
    ClearStyleCache();
}

void TDocument::ClearStyleCache()
{
    OutlineStyles.reset();
    OutlineStyleNames.reset();
}

const std::vector<std::string>& TDocument::GetOutlineStyleNames()
{
    if (!OutlineStyleNames)
        LoadOutlineStyles();
    return *OutlineStyleNames;
}

const std::vector<std::unique_ptr<TOutlineStyleInfo>>& TDocument::GetOutlineStyles()
{
    if (!OutlineStyles)
        LoadOutlineStyles();
    return *OutlineStyles;
}

void TDocument::LoadOutlineStyles()
{
    if (OutlineStyles)
        OutlineStyles->clear();
    else
        OutlineStyles = std::make_unique<std::vector<std::unique_ptr<TOutlineStyleInfo>>>();
    if (OutlineStyleNames)
        OutlineStyleNames->clear();
    else
        OutlineStyleNames = std::make_unique<std::vector<std::string>>();
    // Both lists exist by now, if only empty, so the getters can return references to them.
    if (Doc.IsUnassigned())
        return;
    try {
        const Variant styles = Doc.Get("Styles");
        const int count = styles.Get("Count").ToInt32();
        for (int i = 1; i <= count; ++i) {
            const Variant style = styles.Call("Item", {i});
            if (style.Get("Type").ToInt32() != 1)
                continue;
            const int level = style.Get("ParagraphFormat").Get("OutlineLevel").ToInt32();
            if (level < 1 || level > 9)
                continue;
            std::string name = style.Get("NameLocal").ToString();
            // An alias list "标题 1,Heading 1" is searched under its first name.
            const auto comma = name.find(',');
            if (comma != std::string::npos)
                name = TrimText(std::string_view(name).substr(0, comma));
            OutlineStyles->push_back(std::make_unique<TOutlineStyleInfo>(name, level));
            OutlineStyleNames->push_back(name);
        }
        TLogger::Debug("已加载 " + std::to_string(OutlineStyles->size()) + " 个大纲级别1-9的样式");
    } catch (const std::exception& e) {
        // The styles read before the error stay in both lists and are used until ClearStyleCache.
        Log(std::string("加载大纲样式缓存时出错: ") + e.what());
    }
}

bool TDocument::StyleInUse(const std::string& name)
{
    if (Doc.IsUnassigned() || name.empty())
        return false;
    try {
        return Doc.Get("Styles").Call("Item", {name}).Get("InUse").ToBool();
    } catch (const std::exception&) {
        // An unknown or unreadable style counts as unused, so FindHeadingParagraphs passes over
        // it.
        return false;
    }
}

std::string TDocument::GetBuiltInStyleLocalName(int index)
{
    if (Doc.IsUnassigned())
        return {};
    try {
        return Doc.Get("Styles").Call("Item", {index}).Get("NameLocal").ToString();
    } catch (const std::exception& e) {
        Log("GetBuiltInStyleLocalName: 获取样式索引 " + std::to_string(index) + " 的本地名称失败: " + e.what());
        return {};
    }
}

std::string TDocument::GetHeadingStyleName(int level)
{
    if (level < 1 || level > 9)
        return {};
    // Built-in heading styles have negative indexes that do not depend on the interface language:
    // level 1 is -2, level 9 is -10.
    return GetBuiltInStyleLocalName(-(level + 1));
}

std::unique_ptr<TParagraphList> TDocument::FindHeadingParagraphs(int startPos, int endPos)
{
    TLogger::Debug("     从" + std::to_string(startPos) + "-" + std::to_string(endPos) + "范围查找章节标题.....");
    const std::int64_t started = TickMs();
    auto result = std::make_unique<TParagraphList>();
    for (const std::string& name : GetOutlineStyleNames()) {
        if (!StyleInUse(name))
            continue;
        // Each style starts from a fresh range, because a successful search shrinks the range to
        // the stretch it found.
        std::unique_ptr<TRange> searchRange = GetRange(startPos, endPos);
        Variant range;
        searchRange->GetComRange(range);
        const Variant find = range.Get("Find");
        try {
            find.Put("Style", name);
            find.Put("Forward", true);
            find.Put("Format", true);
            find.Put("MatchCase", false);
            find.Put("MatchWholeWord", false);
        } catch (const std::exception& e) {
            Log("【提醒】设置查找样式失败，已跳过该样式 " + std::string(kQuote) + name + kQuote + ": " +
                ExceptionClassName(e) + ": " + e.what());
            continue;
        }
        int searchStart = startPos;
        while (find.Call("Execute").ToBool()) {
            const Variant found = find.Get("Parent");
            auto paragraph = std::make_unique<TParagraph>(found.Get("Paragraphs").Call("Item", {1}));
            paragraph->CacheEnabled = ReadOnly;
            // The style's level alone is not enough: a paragraph can override it, and only its own
            // level from 1 to 9 makes it a heading.
            const int level = paragraph->GetOutlineLevel();
            TParagraph* appended = nullptr;
            int paragraphEnd;
            if (level >= 1 && level <= 9) {
                appended = paragraph.get();
                result->push_back(std::move(paragraph));
                // paragraph is empty after the move; appended still points to the object, now
                // owned by result.
                paragraphEnd = appended->GetEnd();
            } else {
                Log("【提醒】跳过非标题段落（样式 " + std::string(kQuote) + name + kQuote + " 但段落大纲级别=" +
                    std::to_string(level) + " 与样式的大纲级别不符，可能手工修改错了段落的大纲级别）：" +
                    TrimText(found.Get("Text").ToString()));
                paragraphEnd = paragraph->GetEnd();
                paragraph.reset();
            }
            // A search that does not get past its own start would find the
            // same stretch forever (also an end that reads as -1): stop this
            // style there, without taking the repeated paragraph.
            if (paragraphEnd <= searchStart) {
                // Only an appended paragraph sits at the end of result. A skipped one is already
                // gone, and pop_back would then remove an earlier hit.
                if (appended)
                    result->pop_back();
                Log("【提醒】样式 " + std::string(kQuote) + name + kQuote +
                    " 的查找未能前进（段落结束位置=" + std::to_string(paragraphEnd) +
                    "，查找起点=" + std::to_string(searchStart) + "），已停止该样式的查找");
                break;
            }
            // The hit has shrunk the range, so both ends are set again: after a heading that ends
            // at 240 the next search covers 240 to endPos. If that one ends at 240 once more, the
            // check above stops the style.
            searchRange->SetStart(paragraphEnd);
            searchRange->SetEnd(endPos);
            searchStart = paragraphEnd;
        }
    }
    TLogger::Debug("    查找标题样式段落耗时时间: " + std::to_string(TickMs() - started) + " 毫秒");
    return result;
}

void TDocument::SortHeadingParagraphs(TParagraphList& list)
{
    const std::int64_t started = TickMs();
    if (list.size() > 1) {
        // Positions are read once per paragraph; the comparison is on the
        // values read, so a document read during the sort cannot disorder it.
        std::vector<std::pair<int, std::unique_ptr<TParagraph>>> keyed;
        keyed.reserve(list.size());
        for (auto& p : list) {
            const int start = p->GetStart();
            keyed.emplace_back(start, std::move(p));
        }
        // Hits arrive grouped by style and are merged into document order here; equal starts keep
        // the order in which they were found.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            list[i] = std::move(keyed[i].second);
    }
    TLogger::Debug("    查找标题段落排序耗时时间: " + std::to_string(TickMs() - started) + " 毫秒");
}

void TDocument::BuildHeadingParagraphs()
{
    HeadingParagraphs = FindHeadingParagraphs(0, GetContentEnd());
    // LoadChapters takes each paragraph's successor as the next chapter, so the list has to be
    // sorted before it is used.
    SortHeadingParagraphs(*HeadingParagraphs);
}

void TDocument::LoadChapters()
{
    Log("读取文档章节结构......");
    if (Chapters)
        Chapters->clear();
    else
        Chapters = std::make_unique<TChapterList>();
    if (!HeadingParagraphs)
        BuildHeadingParagraphs();
    PathMap.clear();

    std::array<std::vector<TChapter*>, 10> levels; // index 1..9
    TChapter* previous = nullptr;
    for (const auto& paragraph : *HeadingParagraphs) {
        auto chapter = std::make_unique<TChapter>(paragraph.get());
        TChapter* c = chapter.get();
        c->SetDocument(this);
        // Linked as the loop goes. No content end or full end is read in this loop, so none is
        // cached before Next and Descendants are complete.
        if (previous)
            previous->SetNext(c);
        const int level = paragraph->GetOutlineLevel();
        if (level >= 1 && level <= 9) {
            // Earlier branches stay in levels, so the last entry of a level may belong to a
            // previous one. With headings 1, 1.1, 2 and then a level 3 heading, k = 1 finds 2, but
            // 1.1 starts before the end of 2 and is refused, which logs a gap at level 2.
            levels[level].push_back(c);
            int lastEnd = -1;
            for (int k = 1; k < level; ++k) {
                TChapter* cand = levels[k].empty() ? nullptr : levels[k].back();
                // A candidate before the ancestor already found lies in
                // another branch.
                if (cand && k > 1 && lastEnd > 0 && cand->GetStart() < lastEnd)
                    cand = nullptr;
                if (cand) {
                    c->AddAncestor(cand);
                    cand->AddDescendant(c);
                    lastEnd = cand->GetParagraphEnd();
                } else {
                    Log("【提醒】章节 " + c->GetNumber() + " " + c->GetTitle() + " 存在层级断层！其大纲级别为 " +
                        std::to_string(level) + "，往上第 " + std::to_string(k) +
                        " 级没有找到有效的上级章节，当前章节的样式设置可能不正确！");
                }
            }
        }
        Chapters->push_back(std::move(chapter));
        previous = c;

        // Built after the ancestors are added, since the path is made of their titles. A second
        // "A/B" is stored as "A/B(1)", a third as "A/B(2)"; the loop also steps over a heading
        // really named that way.
        const std::string base = c->GetFullPath();
        std::string key = base;
        int j = 0;
        while (PathMap.count(key)) {
            ++j;
            key = base + "(" + std::to_string(j) + ")";
        }
        PathMap.emplace(key, c);
        if (j > 0)
            Log("警告: 章节全路径重复 " + std::string(kQuote) + base + kQuote + "，第" + std::to_string(j + 1) +
                "次出现已缓存为 " + kQuote + key + kQuote + "（文档章节命名不规范，建议检查）");
    }
}

void TDocument::InsertHeading(int level, const std::string& text)
{
    int startPos = 0;
    int endPos = 0;
    InsertHeadingWithPos(level, text, startPos, endPos);
}

bool TDocument::InsertHeadingWithPos(int level, const std::string& text, int& startPos, int& endPos)
{
    // The empty style name selects the built-in heading style of the level.
    return InsertHeadingEx(level, text, std::string(), startPos, endPos);
}

bool TDocument::InsertHeadingEx(int level, const std::string& text, const std::string& styleName, int& startPos,
                                int& endPos)
{
    startPos = 0;
    endPos = 0;
    Variant selection;
    GetSelection(selection);
    startPos = selection.Get("Start").ToInt32();
    std::string style = TrimText(styleName);
    // Order of preference: the given name, the built-in name for the level, then "标题 N" when that
    // lookup gives nothing.
    if (style.empty())
        style = GetHeadingStyleName(level);
    if (style.empty())
        style = "标题 " + std::to_string(level);
    selection.Call("TypeText", {text});
    // Read before TypeParagraph, so the new paragraph stays outside the range that is formatted:
    // five characters typed at 100 give 100 to 105.
    endPos = selection.Get("Start").ToInt32();
    selection.Call("TypeParagraph");
    const Variant range = Doc.Call("Range", {startPos, endPos});
    range.Get("ParagraphFormat").Put("Alignment", 3);
    range.Put("Style", style);
    return true;
}

} // namespace zantoro
