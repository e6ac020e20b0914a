#include "FuzzSupport.h"
#include "platform/wordproc/DocumentFormat.h"
#include "platform/wordproc/Mhtml.h"
#include "platform/wordproc/OleContainer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zantoro;

// Untrusted files as the engine first meets them: the format is told, an
// OLE directory is read and its streams' starts copied, a single-file web
// page is unpacked. Errors are fine; crashes, hangs and reads outside the
// input are not.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto format = wordproc::DetectDocumentFormat(bytes);
    if (format == wordproc::DocumentFormat::Ole) {
        try {
            const wordproc::OleContainer ole(bytes);
            for (const char* name : {"WordDocument", "EncryptionInfo", "1Table", "Root Entry"}) {
                const bool has = ole.HasStream(name);
                const std::string start = ole.ReadStream(name, 4096);
                fuzz::Check(has || start.empty(), "only a stream that is there has bytes");
                fuzz::Check(start.size() <= 4096, "a read stops at its limit");
            }
        } catch (const wordproc::OleFormatError&) {
        }
    }
    if (format == wordproc::DocumentFormat::Mhtml) {
        if (const auto page = wordproc::MhtmlPage(bytes))
            fuzz::Check(page->size() <= size + 200, "a page is never longer than its message and a declaration");
    }
    return 0;
}
