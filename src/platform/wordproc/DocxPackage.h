#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zantoro::wordproc {

// Caps on what one package may expand to. A .docx is a zip archive, so a
// small hostile file can claim gigabytes; every part is read against these.
struct PackageLimits {
    std::uint64_t maxTotalBytes = 512ull << 20; // all parts read, uncompressed
    std::uint64_t maxPartBytes = 512ull << 20;
    // A part above ratioFloorBytes that expands more than maxRatio times its
    // compressed size is rejected (real document XML stays far below).
    double maxRatio = 1000.0;
    std::uint64_t ratioFloorBytes = 16ull << 20;
};

// The parts of a .docx package the engine works with, read once at open.
// A save copies every other part from the archive as is: from archiveBytes
// when the package came from memory, else from the file at archivePath
// (which is not kept in memory; its size and modification time at open tell
// whether it was replaced since). Part names are matched without regard to
// case, as the package format says; the names kept are the archive's own.
struct DocxPackage {
    std::string archiveBytes;
    std::string archivePath;
    std::uint64_t archiveSize = 0;
    std::int64_t archiveModified = 0;
    std::string documentPartName; // e.g. "word/document.xml"
    std::string stylesPartName;   // empty when the package has none
    std::string numberingPartName;
    std::string documentXml;
    std::string stylesXml;
    std::string numberingXml;
    std::string documentRelsPartName; // e.g. "word/_rels/document.xml.rels"
    std::string documentRelsXml;
    std::string contentTypesPartName = "[Content_Types].xml";
    std::string contentTypesXml;
};

// Reads a package from the bytes of a file. Raises AutomationError with a
// Chinese message naming displayPath when the bytes are not a zip archive, the
// main document part is missing, or a part exceeds the limits.
std::unique_ptr<DocxPackage> LoadDocxPackage(std::string bytes, const std::string& displayPath,
                                             const PackageLimits& limits = {});
// The same from a file, read part by part without holding the archive.
std::unique_ptr<DocxPackage> LoadDocxPackageFile(const std::string& path, const PackageLimits& limits = {});

// A further part of the package (an embedded chunk), found by a
// relationship of the main part. Empty bytes when the relationship or part
// is missing or breaks the limits.
struct PackagePart {
    std::string name;
    std::string bytes;
};
PackagePart ReadRelatedPart(const DocxPackage& package, const std::string& relationshipId,
                            const PackageLimits& limits = {});

// Builds a new archive from the original one with some parts replaced or
// added, and writes it to path through a temporary file in the same folder.
struct PartReplacement {
    std::string name;
    std::string content;
};
void WriteDocxPackage(const DocxPackage& source, const std::vector<PartReplacement>& parts, const std::string& path);

} // namespace zantoro::wordproc
