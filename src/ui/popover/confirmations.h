#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace corvane {

// The modal alerts shown before a force quit. Each answers true only when the user chose the
// destructive first button; Cancel, Escape, Enter and closing the box all answer false.
bool confirmForceQuitAll(int count, QWidget* parent);
bool confirmForceQuit(const QString& name, const QIcon& icon, QWidget* parent);

} // namespace corvane
