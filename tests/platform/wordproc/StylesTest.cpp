/*
 * Checks how the word processor presents a document's styles through its automation interface:
 * order, local names, types, outline levels, lookup keys and tolerance of circular inheritance.
 * Each test describes styles in a DocxBuilder, has Build save and reopen the file, then reads the
 * resulting Styles collection. Expected names are the Chinese local ones, even where the fixture
 * gives the English built-in name.
 */
#include "WordTestUtil.h"

namespace zantoro::wordproc::testing {
namespace {

using test::DocxStyle;

// Leaving level unset gives the style no outline level of its own, so the value has to come from
// basedOn or from a built-in heading name.
DocxStyle Style(std::string id, std::string name, std::string basedOn = {}, std::optional<int> level = {})
{
    DocxStyle s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.basedOn = std::move(basedOn);
    s.outlineLevel = level;
    return s;
}

TEST_F(WordTest, StylesInCollectionOrderWithTypesNamesAndLevels)
{
    DocxBuilder b;
    b.AddHeadingStyles(2, /*writeOutlineLevel=*/false); // levels come from being built-in headings
    auto aliased = Style("Heading3", "heading 3");
    aliased.aliases = "H3";
    b.AddStyle(aliased);
    b.AddStyle(Style("Chapter", "章标题", "", 1));
    b.AddStyle(Style("SubChapter", "节标题", "Chapter")); // inherits level 1
    b.AddStyle(Style("Demoted", "降级", "Heading1", 10)); // own level overrides the heading
    DocxStyle chars;
    chars.id = "Emph";
    chars.name = "强调字";
    chars.type = "character";
    b.AddStyle(chars);
    b.AddParagraph("x", "Chapter");
    auto styles = Build(b).Get("Styles");

    // Types are 1 for paragraph, 2 for character and 3 for table; levels run from 1 to 9, with 10
    // for body text. The first two rows are styles the test never adds itself. An alias follows
    // the local name after a comma.
    struct Row {
        const char* nameLocal;
        int type;
        int level;
    } expected[] = {
        {"正文", 1, 10},  {"网格型", 3, 10}, {"标题 1", 1, 1}, {"标题 2", 1, 2},  {"标题 3,H3", 1, 3},
        {"章标题", 1, 1}, {"节标题", 1, 1},  {"降级", 1, 10},  {"强调字", 2, 10},
    };
    ASSERT_EQ(styles.Get("Count").ToInt32(), 9);
    for (int i = 1; i <= 9; ++i) {
        auto s = styles.Call("Item", {i});
        const auto& e = expected[i - 1];
        EXPECT_EQ(s.Get("NameLocal").ToString(), e.nameLocal) << i;
        EXPECT_EQ(s.Get("Type").ToInt32(), e.type) << i;
        EXPECT_EQ(s.Get("ParagraphFormat").Get("OutlineLevel").ToInt32(), e.level) << i;
    }
}

TEST_F(WordTest, StyleLookupByNameAliasIdAndBuiltinIndex)
{
    DocxBuilder b;
    auto h1 = Style("Heading1", "Heading 1"); // capitalised, as a .doc round trip writes it
    h1.aliases = "Chapter";
    b.AddStyle(h1);
    b.AddStyle(Style("Heading2", "heading 2"));
    b.AddParagraph("x", "Heading1");
    auto styles = Build(b).Get("Styles");
    for (const char* name : {"标题 1,Chapter", "标题 1", "Chapter", "heading 1", "HEADING 1", "Heading1"})
        EXPECT_EQ(styles.Call("Item", {name}).Get("NameLocal").ToString(), "标题 1,Chapter") << name;
    // Negative indexes select built-in styles: -1 is the body style and -2 to -10 are headings 1
    // to 9, so heading n sits at -(n + 1).
    EXPECT_EQ(styles.Call("Item", {-2}).Get("NameLocal").ToString(), "标题 1,Chapter");
    EXPECT_EQ(styles.Call("Item", {-3}).Get("NameLocal").ToString(), "标题 2");
    EXPECT_EQ(styles.Call("Item", {-1}).Get("NameLocal").ToString(), "正文");
    EXPECT_THROW(styles.Call("Item", {"不存在"}), automation::AutomationError);
    EXPECT_THROW(styles.Call("Item", {0}), automation::AutomationError);

    // A built-in heading the document lacks is added on demand, unused.
    const int before = styles.Get("Count").ToInt32();
    // Index -6 is heading 5. The count taken just before must grow by exactly one.
    auto h5 = styles.Call("Item", {-6});
    EXPECT_EQ(h5.Get("NameLocal").ToString(), "标题 5");
    EXPECT_EQ(h5.Get("ParagraphFormat").Get("OutlineLevel").ToInt32(), 5);
    EXPECT_FALSE(h5.Get("InUse").ToBool());
    EXPECT_EQ(styles.Get("Count").ToInt32(), before + 1);
    EXPECT_TRUE(styles.Call("Item", {"Heading1"}).Get("InUse").ToBool());
}

TEST_F(WordTest, BasedOnCyclesDoNotHang)
{
    DocxBuilder b;
    // Neither style has a level, so a search for one goes from A to B and back to A. It must stop
    // and report body text, 10.
    b.AddStyle(Style("A", "甲", "B"));
    b.AddStyle(Style("B", "乙", "A"));
    b.AddParagraph("x", "A");
    auto styles = Build(b).Get("Styles");
    EXPECT_EQ(styles.Call("Item", {"甲"}).Get("ParagraphFormat").Get("OutlineLevel").ToInt32(), 10);
}

} // namespace
} // namespace zantoro::wordproc::testing
