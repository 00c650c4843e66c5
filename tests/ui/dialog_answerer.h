#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

namespace corvane::testing {

// What a modal box or menu showed when it was answered. Dropping the record stops waiting.
struct SeenDialog {
    SeenDialog() = default;
    SeenDialog(const SeenDialog&) = delete;
    SeenDialog& operator=(const SeenDialog&) = delete;
    ~SeenDialog()
    {
        if (timer) {
            timer->deleteLater();
        }
    }

    QPointer<QTimer> timer;
    bool answered = false;
    QString objectName;
    QString text;
    QString informativeText;
    QStringList buttons; // left to right, as shown
    QString defaultButton;
    QString escapeButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
    bool hasIconPixmap = false;
    QStringList actions; // a menu's action texts
};

// How to answer: click the button (or trigger the menu action) with this text, or press a key
// on the box.
struct DialogAnswer {
    QString buttonText;
    std::optional<Qt::Key> key;
};

namespace detail {

inline QAbstractButton* buttonWithText(QWidget* dialog, const QString& text)
{
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

inline bool tryAnswer(const DialogAnswer& answer, SeenDialog& seen)
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen.objectName = menu->objectName();
        for (QAction* action : menu->actions()) {
            seen.actions << action->text();
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == answer.buttonText) {
                menu->setActiveAction(action);
            }
        }
        QTest::keyClick(menu, answer.key.value_or(answer.buttonText.isEmpty() ? Qt::Key_Escape : Qt::Key_Return));
        return true;
    }
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) {
        return false;
    }
    seen.objectName = dialog->objectName();
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.icon = box->icon();
        seen.textFormat = box->textFormat();
        seen.hasIconPixmap = !box->iconPixmap().isNull();
        // As the user sees them, left to right: the desktop's button layout decides.
        auto buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
        });
        for (QAbstractButton* button : buttons) {
            seen.buttons << button->text();
        }
        if (box->defaultButton()) {
            seen.defaultButton = box->defaultButton()->text();
        }
        if (box->escapeButton()) {
            seen.escapeButton = box->escapeButton()->text();
        }
    }
    if (answer.key) {
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, *answer.key);
        return true;
    }
    if (QAbstractButton* button = buttonWithText(dialog, answer.buttonText)) {
        button->click();
    } else {
        dialog->reject();
    }
    return true;
}

} // namespace detail

// Answers the next modal dialog or popup menu that opens, on a later turn of its event loop,
// and records what it showed. Keep the returned record until the dialog has run; it says
// whether one came at all.
inline std::shared_ptr<SeenDialog> answerNextDialog(DialogAnswer answer)
{
    auto seen = std::make_shared<SeenDialog>();
    auto* timer = new QTimer;
    seen->timer = timer;
    timer->setInterval(5);
    const std::weak_ptr<SeenDialog> weak = seen;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, weak, answer] {
        const auto record = weak.lock();
        if (!record) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (detail::tryAnswer(answer, *record)) {
            record->answered = true;
            timer->stop();
        }
    });
    timer->start();
    return seen;
}

inline std::shared_ptr<SeenDialog> answerNextDialog(const QString& buttonText)
{
    return answerNextDialog(DialogAnswer { buttonText, std::nullopt });
}

} // namespace corvane::testing
