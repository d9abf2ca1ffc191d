#pragma once

#include "questions/practical/practical_form.h"

namespace lumora {

// The office-operation window: the task, a sample picture of the result and
// the button that opens the material document in the desktop's application
// for its type. The edited document is the answer; nothing is stored here.
class OfficeForm : public PracticalForm {
    Q_OBJECT
public:
    explicit OfficeForm(QWidget* parent = nullptr);

    using PracticalForm::showpic;
    QString statusText() const;

protected:
    void cmdOpenfile_Click();

    void ShowQuestion() override;
    void showMovedTo() override;
    void afterLoad() override;
    void Form_Resize() override;

    QPushButton* cmdOpenfile;
    QLabel* Label3;
    QGroupBox* Frame2;
    QLabel* ImgYangzhang;

private:
    void setStatusText(const QString& text);
    void showTask();

    QLabel* status_;
};

} // namespace lumora
