#pragma once

#include <QObject>

namespace lumora {

// Where the exam stands: the one answer to "may the student answer now?".
// Every window that takes answers observes it; whoever changes it (the
// clock, the time extension, the submission) goes through it.
class ExamPhase : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Answering, // from login
        Warned,    // five minutes or less remain
        Stopped,   // time is up: nothing more is stored
        Extended,  // the invigilator gave more time after a stop
        Submitted, // the server has the submission; final
    };
    Q_ENUM(Phase)

    explicit ExamPhase(QObject* parent = nullptr) : QObject(parent) {}

    Phase phase() const { return phase_; }
    // True while an answer given now is stored.
    bool answering() const {
        return phase_ == Phase::Answering || phase_ == Phase::Warned || phase_ == Phase::Extended;
    }

    void warn() {
        if (phase_ == Phase::Answering)
            set(Phase::Warned);
    }
    void stop() {
        if (answering())
            set(Phase::Stopped);
    }
    void extend() {
        if (phase_ == Phase::Stopped)
            set(Phase::Extended);
    }
    void submit() { set(Phase::Submitted); }

Q_SIGNALS:
    void changed(lumora::ExamPhase::Phase phase);

private:
    void set(Phase phase) {
        if (phase_ == phase)
            return;
        phase_ = phase;
        Q_EMIT changed(phase);
    }

    Phase phase_ = Phase::Answering;
};

} // namespace lumora
