#pragma once

#include <string>

namespace zantoro {

// Clears what a killed check of this document left beside it: the private
// temporary folders (and the hidden temporary files of earlier versions) of
// processes that no longer run, whose names belong to this document. A
// result workbook that was finished and recorded, but killed before it was
// moved onto its recorded name, is moved there first, so the check that
// made it keeps its one workbook. Each removal and recovery is logged.
// recordedWorkbook: the result path on the document's record, or empty.
void ClearLeftoversOf(const std::string& docPath, const std::string& recordedWorkbook);

} // namespace zantoro
