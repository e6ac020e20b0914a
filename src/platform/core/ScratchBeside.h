#pragma once

#include "platform/core/Exception.h"

#include <functional>
#include <string>
#include <string_view>

namespace zantoro {

// The longest file name, in bytes, that the usual Linux file systems hold.
inline constexpr std::size_t kNameMax = 255;

// text cut to at most maxBytes bytes, on a character boundary (a stray
// continuation byte counts as a character of its own).
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// A Chinese sentence for a failed file operation's errno, with the system's
// own text after it. The failures a user can mend (FailureAdvice) are told
// as everywhere else, about the document's folder.
std::string DescribeFileError(int err);

// A file operation of ScratchBeside that failed: a Chinese text, and the
// system's error number, so a caller can say what the user can do about it.
class FileOperationError : public Exception {
public:
    FileOperationError(const std::string& message, int errorNumber) : Exception(message), errno_(errorNumber) {}
    std::string ClassName() const override { return "FileOperationError"; }
    int ErrorNumber() const { return errno_; }

private:
    int errno_;
};

// A private folder created (mkdtemp, mode 0700) in the folder of a target
// file, for writing a file that is then moved onto the target's name. No one
// else can add, replace or link anything inside it, so whatever writes its
// file there never meets a planted link; the move is a rename(2), which
// replaces a link at the target instead of following it. The folder is
// removed with its content when the object goes.
//
// Its name is "." + the target's file name (cut to keep the whole name
// within kNameMax) + ".~" + the process id + "-" + six random characters;
// ParseScratchName reads it back.
class ScratchBeside {
public:
    // Raises FileOperationError when the folder cannot be made.
    explicit ScratchBeside(const std::string& target);
    ~ScratchBeside();
    ScratchBeside(const ScratchBeside&) = delete;
    ScratchBeside& operator=(const ScratchBeside&) = delete;

    const std::string& Folder() const { return folder_; }
    // A path inside the folder.
    std::string Inside(std::string_view name) const;

    // Renames the file inside onto the target, replacing what is there (a
    // link itself, never what it points to). Raises FileOperationError.
    static void MoveOver(const std::string& inside, const std::string& target);
    // The same, but the target must not exist yet (not even as a dangling
    // link): false when it does. Raises FileOperationError on other errors.
    static bool MoveToFreeName(const std::string& inside, const std::string& target);

private:
    std::string folder_;
};

// What a scratch entry's name tells: the target's (possibly cut) file name
// and the process that made it. Also reads the names earlier versions gave
// their temporary files: "." + target name + ".~" + pid + "-" + counter.
struct ScratchName {
    std::string target;
    long pid = 0;
};
bool ParseScratchName(std::string_view entryName, ScratchName& out);

// Whether a process of that id still runs (or cannot be asked about).
bool ProcessAlive(long pid);

// Removes the scratch entries (folders or files) in folder that a process no
// longer alive left behind, owned by this user and whose target name
// belongs(): the leftovers of a killed run. beforeRemove, when given, sees
// each such folder before it goes, so a finished file can be moved out of it.
// Returns the number of entries removed. Errors are silent.
int RemoveStaleScratch(const std::string& folder, const std::function<bool(const std::string&)>& belongs,
                       const std::function<void(const std::string&, const ScratchName&)>& beforeRemove = {});

} // namespace zantoro
