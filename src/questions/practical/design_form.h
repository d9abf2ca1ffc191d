#pragma once

#include "questions/practical/practical_form.h"

namespace lumora {

// The design-operation window: the task, its sample picture from the
// material folder, the button that opens that folder in the file manager,
// and, where the task asks for one, the result file copied into the paper's
// data folder. Nothing is stored in the database.
class DesignForm : public PracticalForm {
    Q_OBJECT
public:
    explicit DesignForm(QWidget* parent = nullptr);

    using PracticalForm::showpic;
    // The material folder of the question shown (SucaiFolder); empty when
    // its name leads out of the paper.
    const QString& materialFolder() const { return materialFolder_; }

protected:
    void cmdSucaiOpen_Click();
    void cmdFileSave_Click();

    void ShowQuestion() override;
    void Form_Resize() override;
    QString samplePath(const QString& name) override;

    QPushButton* cmdSucaiOpen;
    QPushButton* cmdFileSave;
    QLabel* Label4;
    QLabel* Label1;
    QGroupBox* Frame2;
    QLabel* Image1;

private:
    QString materialFolder_;
};

} // namespace lumora
