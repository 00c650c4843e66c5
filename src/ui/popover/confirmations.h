#pragma once

#include <QIcon>
#include <QString>
#include <optional>

class QMessageBox;
class QWidget;

namespace corvane {

// The modal alerts shown before a force quit. Each answers true only when the user chose the
// destructive first button; Cancel, Escape, Enter on Cancel (where the focus starts) and
// closing the box all answer false.
// One is on screen at a time: asked while one is open, they raise that one and answer false.
bool confirmForceQuitAll(int count, QWidget* parent);
bool confirmForceQuit(const QString& name, const QIcon& icon, QWidget* parent);

// The force-quit alert on screen, if one is. While it is, every event is handled inside its
// modal loop.
QMessageBox* openForceQuitAlert();
// Brings the open alert to the front; with a count and the bulk alert, it asks about that
// many apps from now on.
void raiseForceQuitAlert(QMessageBox& alert, std::optional<int> count = std::nullopt);

} // namespace corvane
