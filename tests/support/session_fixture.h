#pragma once

#include "session/exam_session.h"
#include "session/exam_startup.h"
#include "support/fake_device_monitor.h"
#include "support/fakes.h"
#include "support/paper_fixture.h"
#include "support/scripted_dialogs.h"
#include "windows/window_registry.h"

#include <memory>

namespace lumora::test {

// A fresh ExamSession with scripted services; the pointers observe what the
// session owns. Header-only: use it from tests that link lumora_session.
struct SessionFixture {
    ScriptedDialogs* dialogs;
    SettableClock* clock;
    RecordingLauncher* launcher;
    FixedIdentity* identity;
    RecordingDesktop* desktop;
    // The device watch's monitor, once a watch has made it.
    FakeDeviceMonitor* devices = nullptr;

    SessionFixture() {
        auto d = std::make_unique<ScriptedDialogs>();
        auto c = std::make_unique<SettableClock>();
        auto l = std::make_unique<RecordingLauncher>();
        auto i = std::make_unique<FixedIdentity>();
        auto k = std::make_unique<RecordingDesktop>();
        dialogs = d.get();
        clock = c.get();
        launcher = l.get();
        identity = i.get();
        desktop = k.get();
        WindowRegistry::instance().clear();
        ExamSession::reset(std::move(d), std::move(c), std::move(l), std::move(i), std::move(k));
        readBesideClient([] { return ExamSession::instance().ExamDatabase.get(); });
        // No test listens to the machine's real devices unless it says so.
        ExamSession::instance().makeDeviceMonitor = [this] {
            auto m = std::make_unique<FakeDeviceMonitor>();
            devices = m.get();
            return std::unique_ptr<DeviceMonitor>(std::move(m));
        };
    }
    ~SessionFixture() {
        readBesideClient({});
        WindowRegistry::instance().clear();
        ExamSession::reset();
    }
    SessionFixture(const SessionFixture&) = delete;
    SessionFixture& operator=(const SessionFixture&) = delete;
    ExamSession& session() const { return ExamSession::instance(); }
};

} // namespace lumora::test
