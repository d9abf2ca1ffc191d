// Submission: the main window's part; the rules are Submission's.
#include "session/submission.h"
#include "session/exam_clock.h"
#include "shell/main_window.h"

namespace lumora {

void MainWindow::menuJiaojuan_Click() {
    Submission::run(Submission::Steps{[this] { return busyWithServer(); },
                                      [this] {
                                          // A confirmation left from an earlier upload must not
                                          // count.
                                          UploadConfirmed = false;
                                          SilentUpload = false;
                                          upload(true);
                                          return UploadConfirmed;
                                      },
                                      [this] { stopAnswering(true); },
                                      [this] {
                                          clock_->stop();
                                          NoExitPrompt = true;
                                      },
                                      [this] { close(); }});
}

} // namespace lumora
