#pragma once

// LibreOffice in headless mode as the differential tests drive it: batch
// conversions (many files per call, so CI starts it rarely) with one
// throwaway profile, and its own text rendering of a document.

#include <filesystem>
#include <string>
#include <vector>

namespace zantoro::test {

class LibreOffice {
public:
    // profileDir: a folder of the test's own; the profile is made there.
    explicit LibreOffice(std::filesystem::path profileDir);

    // The soffice executable, empty when LibreOffice is not installed.
    const std::string& Program() const { return program_; }

    // Converts every file into outDir with the filter ("docx:MS Word 2007 XML",
    // "doc:MS Word 97", "odt", "txt:Text (encoded):UTF8"). Raises
    // std::runtime_error when soffice cannot run or times out; a file it
    // could not convert simply has no output.
    void Convert(const std::vector<std::filesystem::path>& files, const std::string& filter,
                 const std::filesystem::path& outDir) const;

private:
    std::string program_;
    std::filesystem::path profileDir_;
};

// The lines of a text rendering ("txt:Text (encoded):UTF8"), without the
// byte-order mark and the line ends.
std::vector<std::string> ReadRenderedLines(const std::filesystem::path& txt);

} // namespace zantoro::test
