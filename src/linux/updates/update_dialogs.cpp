#include "linux/updates/update_dialogs.h"

#include <QLabel>
#include <QPushButton>

namespace corvane {

namespace {

QMessageBox* newBox(QMessageBox::Icon icon, const QString& text, const QString& informative, const char* name)
{
    auto* box = new QMessageBox(icon, QStringLiteral("Corvane"), text);
    box->setObjectName(QLatin1String(name));
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}

// Texts that come from the feed or the network are never read as rich text. QMessageBox applies
// its text format to the main text only, so the informative label is set directly.
void showAsPlainText(QMessageBox* box)
{
    box->setTextFormat(Qt::PlainText);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
}

} // namespace

UpdateDialogs::~UpdateDialogs()
{
    QObject::disconnect(cancelConnection_);
    delete checking_.data();
    delete result_.data();
}

QString UpdateDialogs::handledElsewhereText()
{
    return tr("Updates come from the way Corvane was installed.");
}

void UpdateDialogs::present(QMessageBox* box)
{
    box->show();
    box->raise();
    box->activateWindow();
}

void UpdateDialogs::showChecking(std::function<void()> onCancel)
{
    if (checking_ != nullptr) {
        present(checking_);
        return;
    }
    checking_ = newBox(QMessageBox::NoIcon, tr("Checking for updates…"), {}, checkingName);
    QPushButton* cancel = checking_->addButton(tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Any way of closing it (the button, Escape, the window's close button) cancels the check.
    cancelConnection_
        = QObject::connect(checking_, &QDialog::finished, checking_, [this, onCancel = std::move(onCancel)] {
              checking_ = nullptr;
              onCancel();
          });
    present(checking_);
}

void UpdateDialogs::closeChecking()
{
    if (checking_ != nullptr) {
        QMessageBox* box = checking_;
        checking_ = nullptr;
        QObject::disconnect(cancelConnection_); // closing it now is no cancel
        box->close();
    }
}

QMessageBox* UpdateDialogs::newResult(QMessageBox::Icon icon, const QString& text, const QString& informative)
{
    if (result_ != nullptr) {
        result_->close();
    }
    result_ = newBox(icon, text, informative, resultName);
    return result_;
}

void UpdateDialogs::showUpToDate(const QString& version)
{
    QMessageBox* box = newResult(QMessageBox::Information, tr("Corvane %1 is the newest version.").arg(version), {});
    box->addButton(QMessageBox::Ok);
    present(box);
}

void UpdateDialogs::showUpdateAvailable(
    const QString& newVersion, const QString& currentVersion, const QString& note, std::function<void()> onDownload)
{
    QMessageBox* box = newResult(
        QMessageBox::Information, tr("Corvane %1 is available — you have %2.").arg(newVersion, currentVersion), note);
    showAsPlainText(box);
    QPushButton* download = box->addButton(tr("Download…"), QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("downloadButton"));
    QPushButton* later = box->addButton(tr("Later"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("laterButton"));
    box->setDefaultButton(download);
    QObject::connect(download, &QPushButton::clicked, box, [onDownload = std::move(onDownload)] { onDownload(); });
    present(box);
}

void UpdateDialogs::showDevelopmentBuild(const QString& currentVersion, const QString& newestRelease)
{
    QMessageBox* box = newResult(QMessageBox::Information,
        tr("Corvane %1 is a development build, newer than the newest release (%2).").arg(currentVersion, newestRelease),
        {});
    box->addButton(QMessageBox::Ok);
    present(box);
}

void UpdateDialogs::showError(const QString& what)
{
    QMessageBox* box = newResult(QMessageBox::Warning, tr("Corvane could not check for updates."), what);
    showAsPlainText(box);
    box->addButton(QMessageBox::Ok);
    present(box);
}

void UpdateDialogs::showPageNotOpened(const QUrl& page)
{
    QMessageBox* box = newResult(
        QMessageBox::Warning, tr("No browser could open the download page."), page.toString(QUrl::FullyEncoded));
    showAsPlainText(box);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addButton(QMessageBox::Ok);
    present(box);
}

void UpdateDialogs::showHandledElsewhere()
{
    QMessageBox* box = newResult(QMessageBox::Information, handledElsewhereText(),
        tr("Your package manager or software centre keeps Corvane up to date."));
    box->addButton(QMessageBox::Ok);
    present(box);
}

} // namespace corvane
