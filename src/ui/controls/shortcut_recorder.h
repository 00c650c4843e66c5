#pragma once

#include "core/subscription.h"
#include "ports/global_shortcuts.h"

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace corvane {

// Records, shows and clears the combination of one global shortcut name. Shows it as the
// desktop writes it ("Ctrl+Alt+Q") or a placeholder; a click (or Space) starts recording, the
// first combination with Ctrl, Alt or Super (or a function key alone) is stored, Escape
// cancels, Backspace or Delete clears. A conflict or an unavailable desktop is said under it.
//
// Children by objectName: "recordButton", "clearButton", "statusLabel".
class ShortcutRecorder final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutRecorder)

public:
    // The shortcuts must outlive the recorder.
    ShortcutRecorder(GlobalShortcuts& shortcuts, std::string name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    // What assistive technology calls the control, such as the form label beside it
    // ("Show/Hide Corvane"); the shown combination is its description.
    void setAccessibleLabel(const QString& label);

    [[nodiscard]] bool isRecording() const { return recording_; }
    void startRecording();
    void cancelRecording();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleKeyPress(const QKeyEvent& event);
    void stopRecording();
    void clear();
    void refresh();

    GlobalShortcuts& shortcuts_;
    const std::string name_;
    QPushButton* recordButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    bool recording_ = false;
    // A refused key's hint, shown until recording ends.
    QString hint_;
    Subscription observation_;
};

} // namespace corvane
