#pragma once

#include "platform/device_monitor.h"

namespace lumora::test {

// Device events injected by the test, through the real filter.
class FakeDeviceMonitor : public DeviceMonitor {
public:
    bool start(QString* error) override {
        started = true;
        if (!failure.isEmpty() && error)
            *error = failure;
        return failure.isEmpty();
    }
    void inject(const DeviceEvent& event) { process(event); }

    bool started = false;
    QString failure; // start() fails with this text when set
};

} // namespace lumora::test
