#include "ui/controls/shortcut_recorder.h"

#include "qt/qt_key_combination.h"
#include "shortcuts/carbon_keys.h"
#include "ui/controls/style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane {
namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
    }
}

} // namespace

ShortcutRecorder::ShortcutRecorder(GlobalShortcuts& shortcuts, std::string name, QWidget* parent)
    : QWidget(parent)
    , shortcuts_(shortcuts)
    , name_(std::move(name))
{
    recordButton_ = new QPushButton(this);
    recordButton_->setObjectName(QStringLiteral("recordButton"));
    recordButton_->setAccessibleName(tr("Shortcut"));
    recordButton_->setMinimumWidth(160);
    recordButton_->installEventFilter(this);

    clearButton_ = new QToolButton(this);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    clearButton_->setText(tr("Clear"));
    clearButton_->setAccessibleName(tr("Clear shortcut"));

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setWordWrap(true);
    statusLabel_->setTextFormat(Qt::PlainText);
    QPalette palette = statusLabel_->palette();
    palette.setColor(QPalette::WindowText, style::secondary(palette));
    statusLabel_->setPalette(palette);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(recordButton_, 1);
    row->addWidget(clearButton_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(statusLabel_);
    setFocusProxy(recordButton_);

    connect(recordButton_, &QPushButton::clicked, this, [this] {
        if (recording_) {
            cancelRecording();
        } else {
            startRecording();
        }
    });
    connect(clearButton_, &QToolButton::clicked, this, &ShortcutRecorder::clear);
    observation_ = shortcuts_.observe([this](const std::string& changed) {
        if (changed == name_) {
            refresh();
        }
    });
    refresh();
}

ShortcutRecorder::~ShortcutRecorder()
{
    if (recording_) {
        recordButton_->releaseKeyboard();
    }
}

void ShortcutRecorder::setAccessibleLabel(const QString& label)
{
    recordButton_->setAccessibleName(label);
}

void ShortcutRecorder::startRecording()
{
    if (recording_) {
        return;
    }
    recording_ = true;
    hint_.clear();
    recordButton_->setFocus(Qt::OtherFocusReason);
    // With the keyboard held here, the system delivers combinations that are some program's
    // global shortcut (ours included) to the recorder instead of firing them.
    recordButton_->grabKeyboard();
    refresh();
}

void ShortcutRecorder::cancelRecording()
{
    if (recording_) {
        stopRecording();
    }
}

void ShortcutRecorder::stopRecording()
{
    recording_ = false;
    hint_.clear();
    recordButton_->releaseKeyboard();
    refresh();
}

void ShortcutRecorder::clear()
{
    if (recording_) {
        stopRecording();
    }
    shortcuts_.setCombination(name_, std::nullopt);
    refresh();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != recordButton_ || !recording_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Keep the window's own shortcuts from taking the keys being recorded.
        event->accept();
        return true;
    case QEvent::KeyPress: handleKeyPress(*static_cast<QKeyEvent*>(event)); return true;
    case QEvent::KeyRelease: return true;
    case QEvent::FocusOut:
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            cancelRecording();
        }
        return false;
    default: return QWidget::eventFilter(watched, event);
    }
}

void ShortcutRecorder::handleKeyPress(const QKeyEvent& event)
{
    if (event.isAutoRepeat() || isModifierKey(event.key())) {
        return;
    }
    const Qt::KeyboardModifiers held
        = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier) {
        if (event.key() == Qt::Key_Escape) {
            cancelRecording();
            return;
        }
        if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) {
            clear();
            return;
        }
    }
    const auto combination = keyCombinationFromKeyEvent(event);
    if (!combination) {
        hint_ = tr("That key cannot be used in a shortcut.");
        refresh();
        return;
    }
    const bool hasCommandModifier
        = (combination->carbonModifiers
              & (carbon_modifiers::control | carbon_modifiers::option | carbon_modifiers::command))
        != 0;
    if (!hasCommandModifier && !isFunctionKey(combination->carbonKeyCode)) {
        // A bare letter (or Shift and a letter) would take that key from every program.
        hint_ = tr("Press the key together with Ctrl, Alt or Super.");
        refresh();
        return;
    }
    stopRecording();
    shortcuts_.setCombination(name_, combination);
    refresh();
}

void ShortcutRecorder::refresh()
{
    const auto combination = shortcuts_.combination(name_);
    const QString shown = combination ? QString::fromStdString(shortcutText(*combination)) : tr("Record Shortcut");
    recordButton_->setText(recording_ ? tr("Type shortcut…") : shown);
    recordButton_->setAccessibleDescription(recording_ ? tr("Type shortcut…") : shown);
    clearButton_->setVisible(combination.has_value() && !recording_);

    QString status;
    if (!hint_.isEmpty()) {
        status = hint_;
    } else {
        const ShortcutStatus current = shortcuts_.status(name_);
        switch (current.state) {
        case ShortcutStatus::State::conflict:
            status = tr("%1 is already used by another program. Choose another combination.")
                         .arg(QString::fromStdString(current.detail));
            break;
        case ShortcutStatus::State::unavailable: status = QString::fromStdString(current.detail); break;
        case ShortcutStatus::State::active:
        case ShortcutStatus::State::unset: break;
        }
    }
    statusLabel_->setText(status);
    statusLabel_->setVisible(!status.isEmpty());
}

} // namespace corvane
