#include "ui/popover/confirmations.h"

#include "ui/controls/style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace corvane {

namespace {

struct Confirmations {
    Q_DECLARE_TR_FUNCTIONS(corvane::Confirmations)
};

const QString bulkAlertName = QStringLiteral("forceQuitAllAlert");
const QString singleAlertName = QStringLiteral("forceQuitAlert");

QString bulkText(int count)
{
    return Confirmations::tr("Do you want to force quit %n selected apps?", nullptr, count);
}

// The force quit is added first, drawn red, and is never the default: the focus starts on
// Cancel, so Enter and Escape cancel, and only a deliberate choice force-quits. Enter presses
// the button that has the focus, as in any dialog, once Tab has moved it. The force quit takes
// the accept role so that the desktop's button layout puts it where that desktop puts a
// dialog's action.
bool runForceQuitAlert(QMessageBox& box, const QString& confirmText)
{
    auto* confirm = box.addButton(confirmText, QMessageBox::AcceptRole);
    auto* cancel = box.addButton(Confirmations::tr("Cancel"), QMessageBox::RejectRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    const QColor red = style::red();
    confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                                          " border-radius: 4px; padding: 5px 14px; }"
                                          "QPushButton:pressed { background-color: %2; }"
                                          "QPushButton:focus { outline: none; border: 2px solid %3; }")
                               .arg(red.name(), red.darker(125).name(), red.darker(160).name()));
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace

QMessageBox* openForceQuitAlert()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && (box->objectName() == bulkAlertName || box->objectName() == singleAlertName)) {
            return box;
        }
    }
    return nullptr;
}

void raiseForceQuitAlert(QMessageBox& alert, std::optional<int> count)
{
    if (count && alert.objectName() == bulkAlertName) {
        alert.setText(bulkText(*count));
    }
    alert.raise();
    alert.activateWindow();
}

bool confirmForceQuitAll(int count, QWidget* parent)
{
    // Each request asked anew inside the last one's loop would pile alerts up without end.
    if (QMessageBox* open = openForceQuitAlert()) {
        raiseForceQuitAlert(*open);
        return false;
    }
    QMessageBox box(parent);
    box.setObjectName(bulkAlertName);
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    box.setText(bulkText(count));
    box.setInformativeText(Confirmations::tr("You will lose any unsaved changes in these apps."));
    return runForceQuitAlert(box, Confirmations::tr("Force Quit All"));
}

bool confirmForceQuit(const QString& name, const QIcon& icon, QWidget* parent)
{
    if (QMessageBox* open = openForceQuitAlert()) {
        raiseForceQuitAlert(*open);
        return false;
    }
    QMessageBox box(parent);
    box.setObjectName(singleAlertName);
    box.setIcon(QMessageBox::Critical);
    if (!icon.isNull()) {
        const int side = 64;
        const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
        QPixmap pixmap = icon.pixmap(QSize(side, side), ratio);
        if (!pixmap.isNull()) {
            box.setIconPixmap(pixmap);
        }
    }
    // An app's name comes from its desktop entry: never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(Confirmations::tr("Do you want to force \"%1\" to quit?").arg(name));
    box.setInformativeText(Confirmations::tr("You will lose any unsaved changes."));
    return runForceQuitAlert(box, Confirmations::tr("Force Quit"));
}

} // namespace corvane
