#pragma once

#include <string>

namespace zantoro {

// The failures of the system around the program that a user can do
// something about, whatever layer meets them.
enum class FailureKind {
    None,        // not one of these: the technical text stands alone
    FileInUse,   // another program holds the file
    DiskFull,    // no space left on the disk (or the user's quota)
    NotWritable, // no permission to write there, or a read-only place
    OutOfMemory,
    DiskError, // the disk or the storage device failed to read or write
};

// The kind of a system error number (errno); None for the others.
FailureKind FailureKindOfErrno(int errorNumber);

// What happened and what to do, in Chinese, for kind; where names the file
// or folder ("数据库文件“/x/lumetra.idx”"), or is empty. Empty for None.
std::string FailureAdvice(FailureKind kind, const std::string& where);

// The advice, then the technical text after it on its own line; the
// technical text alone for None.
std::string WithFailureAdvice(FailureKind kind, const std::string& where, const std::string& technical);

} // namespace zantoro
