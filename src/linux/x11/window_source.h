#pragma once

#include "linux/x11/window_record.h"

#include <QObject>
#include <cstdint>
#include <vector>

namespace corvane {

// One place windows come from: the X server, or a compositor's list of its toplevels. Each
// keeps its list current from its own events and says when it changed; nothing is polled.
class WindowSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The windows as the last events left them, with origin() set.
    [[nodiscard]] virtual std::vector<WindowRecord> windows() = 0;
    // Asks those of windows that are this source's to close, as their close button would;
    // true when at least one request went out to a live window.
    virtual bool closeWindows(const std::vector<WindowRecord>& windows) = 0;
    // The active one of this source's windows; 0 when none of them is.
    [[nodiscard]] virtual std::uint32_t activeWindow() = 0;
    // False once the connection to the server or compositor broke.
    [[nodiscard]] virtual bool isConnected() const = 0;
    // Which WindowRecord::origin this source's windows carry.
    [[nodiscard]] virtual WindowRecord::Origin origin() const = 0;

Q_SIGNALS:
    // Windows came or went, or one's app id or title changed.
    void windowsChanged();
    // Another of this source's windows became active; 0 when none of its windows is.
    void activeWindowChanged(std::uint32_t window);
};

} // namespace corvane
