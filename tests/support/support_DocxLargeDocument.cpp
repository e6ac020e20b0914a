/*
 * Builds a long .docx in memory through DocxBuilder and saves it in one go at the end.
 * WriteLargeDocx first registers heading styles tied to a numbering definition, then walks the
 * headings, adding paragraphs and at intervals a table. Body text comes from BodyText, which picks
 * words out of the vocabulary that Words() makes once and shares. A text's generator is seeded
 * from its position in the document, so the output repeats from run to run. The returned counts
 * are gathered while the content is added, not read back from the file.
 */
#include "support/support_DocxLargeDocument.h"

#include "support/support_DocxBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zantoro::test {

namespace {

// Text that does not repeat: words of two to four characters drawn from a
// pool of common characters, chosen with a skewed distribution as real prose
// is, so the document compresses about as well as a real report (a plain
// repeated phrase list zips to almost nothing and hides the cost of
// unzipping and parsing).
constexpr const char* kCharPool =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行"
    "学法所民得经"
    "十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
    "那社义事平形"
    "相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并"
    "提直题党程展"
    "五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决"
    "西被干做必战"
    "先回则任取据处府研质报书术信规示材料单统筹协调监督评估保障落实推进完善优化措施责任目标任务考核标准制度机制体系能力"
    "水平质量效益"
    "安全风险防控应急预案隐患排查整改验收档案数据信息平台系统网络服务管理运行维护更新升级培训宣传";

// A linear congruential generator working modulo 2^32 through unsigned wraparound. The low bits of
// such a generator repeat after short periods, so Next drops eight of them and returns 24 bits.
struct Lcg {
    std::uint32_t state;
    std::uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Gives 0 to n - 1. n must be positive and at most 2^24, the range of Next.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// The vocabulary is built on the first call from a fixed seed. Changing the pool, the seed or the
// order of draws changes the text of the whole document.
const std::vector<std::string>& Words()
{
    static const std::vector<std::string> words = [] {
        const std::string pool = kCharPool;
        const std::size_t chars = pool.size() / 3; // every pool character is three UTF-8 bytes
        Lcg rng{12345u};
        std::vector<std::string> out;
        out.reserve(600);
        for (int w = 0; w < 600; ++w) {
            std::string word;
            const int length = 2 + rng.Below(3);
            for (int c = 0; c < length; ++c)
                word += pool.substr(static_cast<std::size_t>(rng.Below(static_cast<int>(chars))) * 3, 3);
            out.push_back(std::move(word));
        }
        return out;
    }();
    return words;
}

// About `chars` characters of sentence-like text, the same for the same seed.
std::string BodyText(int seed, int chars)
{
    const auto& words = Words();
    // The multiplier spreads neighbouring seeds over the 32-bit range, so consecutive paragraphs
    // do not begin with similar draws.
    Lcg rng{static_cast<std::uint32_t>(seed) * 2654435761u + 7u};
    std::string out;
    // Counts characters, not bytes. Whole words are appended, so the text can run a few characters
    // past `chars`.
    int written = 0;
    int sinceComma = 0;
    while (written < chars) {
        // Cubing a uniform draw makes low-numbered words far more common.
        const double u = static_cast<double>(rng.Below(1 << 20)) / static_cast<double>(1 << 20);
        // u stays below 1, so the index stays inside the list. With 600 words, u = 0.5 gives 0.125
        // * 600 = 75: half of the draws land in the first 75 words.
        const auto& word = words[static_cast<std::size_t>(u * u * u * static_cast<double>(words.size()))];
        out += word;
        written += static_cast<int>(word.size() / 3);
        // The limit is drawn afresh after each word and lies between 4 and 9, so a clause holds
        // four to nine words.
        if (++sinceComma >= 4 + rng.Below(6)) {
            // Near the end a full stop replaces the comma: with chars = 65 that happens from
            // written = 57 on.
            out += written + 8 < chars ? "，" : "。";
            sinceComma = 0;
            ++written;
        }
    }
    // The loop may already have ended on a full stop, which must not be doubled.
    if (out.size() < 3 || out.compare(out.size() - 3, 3, "。") != 0)
        out += "。";
    return out;
}

// `legal` makes a level show its higher levels in decimal: under chapter 一 the second level then
// reads 1.1 and not 一.1.
DocxLevel Level(int ilvl, const char* fmt, const char* text, bool legal)
{
    DocxLevel l;
    l.ilvl = ilvl;
    l.numFmt = fmt;
    l.lvlText = text;
    l.isLgl = legal;
    return l;
}

} // namespace

LargeDocxStats WriteLargeDocx(const std::filesystem::path& path, int scale)
{
    DocxBuilder b;
    LargeDocxStats stats;
    for (int level = 1; level <= 4; ++level) {
        DocxStyle s;
        s.id = "Heading" + std::to_string(level);
        s.name = "heading " + std::to_string(level);
        s.basedOn = "Normal";
        s.outlineLevel = level;
        // The number hangs on the style, so heading paragraphs need no numbering of their own.
        // Outline levels count from 1 here and ilvl from 0, hence level - 1.
        s.numId = 1;
        s.ilvl = level - 1;
        b.AddStyle(s);
    }
    b.AddAbstractNum(1, {Level(0, "chineseCounting", "第%1章", false), Level(1, "decimal", "%1.%2", true),
                         Level(2, "decimal", "%1.%2.%3", true), Level(3, "decimal", "%1.%2.%3.%4", true)});
    b.AddNum(1, 1);

    // One cycle holds one heading of level 1, two of level 2, three of level 3 and four of level
    // 4, and never skips a level on the way down. A scale of 1 gives 200 chapters.
    constexpr int kLevels[] = {1, 2, 3, 4, 4, 3, 4, 2, 3, 4};
    const int headings = 2000 * scale;
    int tableCounter = 0;
    for (int h = 0; h < headings; ++h) {
        const int level = kLevels[h % 10];
        const std::string title = "工作安排与落实情况说明" + std::to_string(h + 1);
        b.AddParagraph(title, "Heading" + std::to_string(level));
        stats.textBytes += title.size();
        ++stats.headings;
        ++stats.paragraphs;
        for (int p = 0; p < 4; ++p) {
            // The seed is unique to the paragraph and the length target runs from 65 to 124
            // characters. Table cells take seeds from 1000003 up, which paragraph seeds stay below
            // up to a scale of 125.
            const std::string text = BodyText(h * 4 + p, 65 + (h * 7 + p * 13) % 60);
            b.AddParagraph(text);
            stats.textBytes += text.size();
            ++stats.paragraphs;
        }
        // Three tables in twenty headings, which makes 300 for 2000 headings.
        if (h % 20 == 3 || h % 20 == 10 || h % 20 == 17) {
            DocxTable t;
            t.gridTwips = {2000, 2400, 2000, 2000};
            for (int r = 0; r < 6; ++r) {
                DocxRow row;
                for (int c = 0; c < 4; ++c) {
                    // The header row then has three cells spanning 2 + 1 + 1 = 4 grid columns. The
                    // spanning cell's width, 4400, is the sum of the first two columns, 2000 +
                    // 2400.
                    if (r == 0 && c == 1 && tableCounter % 3 == 0)
                        continue; // covered by the header cell over two columns
                    auto cell =
                        DocxCell::Text(r == 0 ? "项目" + std::to_string(c + 1)
                                              : BodyText(1000003 + tableCounter * 31 + r * 4 + c, 8 + (r + c) % 12));
                    if (r == 0 && c == 0 && tableCounter % 3 == 0) {
                        cell.gridSpan = 2;
                        cell.widthTwips = 4400;
                    }
                    // The continuing cell stays in its row to hold its grid position, but its text
                    // is cleared before the byte count below, so textBytes covers only what is
                    // written.
                    if (c == 3 && tableCounter % 5 == 0 && (r == 1 || r == 2)) {
                        cell.vMerge = r == 1 ? DocxVMerge::Restart : DocxVMerge::Continue;
                        if (r == 2)
                            cell.paragraphs[0].text.clear();
                    }
                    stats.textBytes += cell.paragraphs[0].text.size();
                    row.cells.push_back(std::move(cell));
                }
                t.rows.push_back(std::move(row));
            }
            b.AddTable(t);
            ++stats.tables;
            ++tableCounter;
        }
    }
    b.Save(path);
    return stats;
}

} // namespace zantoro::test
