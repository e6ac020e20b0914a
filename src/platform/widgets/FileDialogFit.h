#pragma once

class QFileDialog;

namespace zantoro::widgets {

// Sizes a file dialog of Qt's own (the desktop's native dialogs size
// themselves) so that its detail view shows every column in full, with the
// name column wide enough for a long Chinese file name: when it is shown it
// grows as far as the screen allows. Qt's default of about 600x420 leaves
// the size, type and date columns cut off.
void FitFileDialog(QFileDialog& dialog);

} // namespace zantoro::widgets
