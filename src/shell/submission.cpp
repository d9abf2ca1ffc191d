// Submission: the main window's part; the rules are Submission's.
#include "session/submission.h"
#include "shell/main_window.h"

namespace lumora {

void MainWindow::menuJiaojuan_Click() {
    // The rest follows the upload's end (onUploadFinished).
    Submission::begin(Submission::Begin{[this] { return busyWithServer(); },
                                        [this] { return upload(UploadKind::Submission); }});
}

} // namespace lumora
