/*
 * Feeds arbitrary bytes to ParseAnswer as an AI answer and checks the rows it appends. The vector
 * starts with one known row, which shows that earlier rows survive and that the returned flag
 * agrees with the growth. The values of each added row are then checked for content, trimming and
 * length.
 */
#include "FuzzSupport.h"
#include "app/workflow/AnswerParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace zantoro;

namespace {

bool Trimmed(const std::string& v)
{
    // Without the cast, UTF-8 bytes above 127 would be negative where char is signed and fail the
    // comparison.
    return v.empty() || (static_cast<unsigned char>(v.front()) > 32 && static_cast<unsigned char>(v.back()) > 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (fuzz::InstallNullLog(), true);
    (void)once;
    const std::string_view answer(reinterpret_cast<const char*>(data), size);

    std::vector<TFindingRow> rows = {{"keep", "keep", "keep", "keep"}};
    const bool added = ParseAnswer(answer, rows);
    fuzz::Check(rows.front()[0] == "keep", "earlier rows stay");
    fuzz::Check(added == (rows.size() > 1), "result says whether rows were added");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const TFindingRow& row = rows[i];
        fuzz::Check(!row[1].empty() || !row[2].empty(), "a row has a fragment or a suggestion");
        for (const std::string& v : row) {
            fuzz::Check(Trimmed(v), "values are trimmed");
            fuzz::Check(v.size() <= size, "values come from the answer");
        }
    }
    return 0;
}
