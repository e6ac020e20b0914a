#include "platform/core/FailureAdvice.h"

#include <cerrno>

namespace zantoro {

namespace {

struct ErrnoKind {
    int errorNumber;
    FailureKind kind;
};

// errno -> kind. Errors not listed (a missing folder, a name too long) are
// told by the layer that meets them.
constexpr ErrnoKind kErrnoKinds[] = {
    {ENOSPC, FailureKind::DiskFull},   {EDQUOT, FailureKind::DiskFull},   {EACCES, FailureKind::NotWritable},
    {EPERM, FailureKind::NotWritable}, {EROFS, FailureKind::NotWritable}, {ENOMEM, FailureKind::OutOfMemory},
    {EIO, FailureKind::DiskError},     {EBUSY, FailureKind::FileInUse},   {ETXTBSY, FailureKind::FileInUse},
};

struct KindText {
    FailureKind kind;
    const char* before; // text before where
    const char* after;  // text after where: what happened, then what to do
    const char* alone;  // the whole sentence when where is empty
};

// kind -> what happened and what to do.
constexpr KindText kTexts[] = {
    {FailureKind::FileInUse, "",
     "正被另一个程序占用（例如另一个正在运行的 Zantoro 或数据库工具）。请关闭占用它的程序后重试。",
     "文件正被另一个程序占用（例如另一个正在运行的 Zantoro 或数据库工具）。请关闭占用它的程序后重试。"},
    {FailureKind::DiskFull, "磁盘空间已满，无法写入", "。请清理磁盘空间后重新运行。",
     "磁盘空间已满。请清理磁盘空间后重新运行。"},
    {FailureKind::NotWritable, "",
     "无法写入（没有写入权限，或位于只读的位置）。请为它加上写入权限，或换到可以写入的位置后重新运行。",
     "无法写入文件（没有写入权限，或位于只读的位置）。请为它加上写入权限，或换到可以写入的位置后重新运行。"},
    {FailureKind::OutOfMemory, "内存不足，无法处理", "。请关闭其他程序后重试。", "内存不足。请关闭其他程序后重试。"},
    {FailureKind::DiskError, "读写", "时磁盘出错。请检查磁盘或存储设备是否正常后重试。",
     "读写文件时磁盘出错。请检查磁盘或存储设备是否正常后重试。"},
};

} // namespace

FailureKind FailureKindOfErrno(int errorNumber)
{
    for (const ErrnoKind& e : kErrnoKinds)
        if (e.errorNumber == errorNumber)
            return e.kind;
    return FailureKind::None;
}

std::string FailureAdvice(FailureKind kind, const std::string& where)
{
    for (const KindText& t : kTexts) {
        if (t.kind == kind)
            return where.empty() ? std::string(t.alone) : t.before + where + t.after;
    }
    return {};
}

std::string WithFailureAdvice(FailureKind kind, const std::string& where, const std::string& technical)
{
    const std::string advice = FailureAdvice(kind, where);
    if (advice.empty())
        return technical;
    return advice + "\r\n技术详情：" + technical;
}

} // namespace zantoro
