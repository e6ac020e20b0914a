/*
 * Holds the fixed instruction text sent ahead of each chunk and joins the two into a task text.
 * The marker is kept as a separate constant so that the end of the prompt can be found again.
 */
#include "app/workflow/ProofreadPrompt.h"

namespace zantoro {

namespace {

constexpr char kPromptText[] =
    "对以下文字的规范性正确性进行检查，全文不要有错别字、用词不当、标点符号使用错误、多余空格、语句不通顺的地方。"
    "文本内容中可能包含多个章节的内容，每段文本前有[@CID]章节ID[/@CID]标记。"
    "检查结果用以下格式返回：[@ITEM][@CID]章节ID[/@CID][@ORI]原文片段[/@ORI][@FIX]修改建议[/@FIX][@TYPE]问题类型[/"
    "@TYPE][/@ITEM]"
    "若有多个问题，可重复上面的 [@ITEM]...[/@ITEM] 块。"
    "每个 [@ITEM] 块内的 [@CID]、[@ORI]、[@FIX]、[@TYPE] 四个标签都必须填写实际内容，严禁留空或省略任何一个："
    "[@CID] 填写该问题所属文本前面的[@CID]标记中的数字；"
    "[@ORI] 填写有问题的原文片段；"
    "[@FIX] 填写修改建议，必须同时写明问题和原因，不能只写修改后的文本，更不能留空；"
    "[@TYPE] 填写问题类型。"
    "可优先从以下7种中选择：错别字、标点符号错误、语法错误、语句不通顺、逻辑错误、专业知识错误、其他错误；"
    "如有多种问题，用英文逗号分隔，如\"错别字,标点符号错误\"；若这7种都不能准确描述，也可使用更贴切的类型描述。"
    "所有标签必须使用方括号完整配对，闭合标签一律写作 [/@XXX]，严禁使用尖括号 </@XXX> 或省略闭合标签。"
    "若文本没有错误、无需修改，直接返回空，不要输出任何 [@ITEM] "
    "块，也不要输出\"原文正确\"\"无需修改\"\"未发现错误\"之类的"
    "文字。"
    "极重要：直接返回格式内容，不要添加任何额外文字、markdown标记、代码块标记或思考过程。"
    "以下是要检查的文本内容：";

// Must stay byte for byte the last sentence of kPromptText, or a search for it no longer finds
// where the chunk begins.
constexpr char kMarkerText[] = "以下是要检查的文本内容：";

} // namespace

// The size minus 1 leaves out the terminating zero, which would otherwise land between prompt and
// chunk.
const std::string_view ProofreadPrompt{kPromptText, sizeof(kPromptText) - 1};
const std::string_view kPromptMarker{kMarkerText, sizeof(kMarkerText) - 1};

std::string BuildTaskText(std::string_view chunkText)
{
    std::string text;
    text.reserve(ProofreadPrompt.size() + chunkText.size());
    text.append(ProofreadPrompt);
    text.append(chunkText);
    return text;
}

} // namespace zantoro
