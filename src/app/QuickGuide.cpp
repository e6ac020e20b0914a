/*
 * Builds three fixed Chinese help texts, each from a list of lines joined with a line feed. An
 * empty QString in a list becomes a blank line, so spacing is changed by adding or removing
 * entries. The functions keep no state and read no settings: limits and menu names in the wording
 * are plain text and have to be edited by hand when the program changes.
 */
#include "app/QuickGuide.h"

#include <QStringList>

namespace zantoro {

QString QuickGuideText()
{
    const QStringList lines = {
        QStringLiteral("快速指引："),
        QString(),
        QStringLiteral("本工具为「Zantoro」，可将长篇 Word 文档按章节拆分，"),
        QStringLiteral("调用所配置的大模型（AI 连接）逐块校对错别字、语病、标点等问题，并生成校对结果。"),
        QStringLiteral("首次使用请先点击【管理连接】配置可用的 AI 模型，再选择文档开始检查。"),
        QStringLiteral("没有可用模型时，可关注微信公众号【Morvane科技】，按教程申请免费大模型 API。"),
        QString(),
        QStringLiteral("详细使用说明见【帮助/使用帮助】菜单，掌握后可更高效地完成校对。"),
        QString(),
        QStringLiteral("本工具为Zantoro辅助软件，且依赖调用的大模型能力，校对结果仅供参考。"),
        QStringLiteral("校对结果实际使用前请进行人工验证复核，确保内容正确。"),
        QStringLiteral("校对过程所需大模型API，由用户自行开通和付费，建议使用免费模型。"),
        QString(),
        QString(),
        QString(),
    };
    // The join puts line feeds between entries, none after the last. The three empty entries at
    // the end therefore leave the text ending in three line feeds.
    return lines.join(QLatin1Char('\n'));
}

QString BatchHelpText()
{
    const QStringList lines = {
        QStringLiteral("分块大小 = 每次提交给 AI 检查的文本字节数。"),
        QString(),
        QStringLiteral("太大："),
        QStringLiteral("  · 单次响应变慢，容易超时（300 秒）"),
        QStringLiteral("  · 信息量太大，AI 注意力稀释，容易遗漏错误"),
        QString(),
        QStringLiteral("太小："),
        QStringLiteral("  · 分块太碎，调用次数变多，重复的指令会浪费 token"),
        QString(),
        QStringLiteral("模型越强，能处理的分块越大，但如果需要精细的检查，"),
        QStringLiteral("还需要选择更小的分块，要多次尝试找到这个模型匹配的值。"),
        QStringLiteral("超出当前模型上下文容量的档位会自动隐藏。"),
    };
    // Ends without a line feed, as the last entry is not empty.
    return lines.join(QLatin1Char('\n'));
}

QString ThreadHelpText()
{
    const QStringList lines = {
        QStringLiteral("最大并发数 = 同时最多检查几份内容。"),
        QString(),
        QStringLiteral("设小了检查慢；设太大了，同时塞给模型的活儿太多，"),
        QStringLiteral("模型忙不过来，尤其能力较弱的模型，容易超时、报错或被限流，反复重试反而更慢。"),
        QString(),
        QStringLiteral("建议从小的数开始试，逐步调大，"),
        QStringLiteral("找到一个既不报错、又不浪费模型能力的最优值。"),
        QString(),
        QStringLiteral("拿不准就选「自动」，让程序自己决定。"),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace zantoro
