#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>

namespace corvane {

// The updater's windows: one progress dialog while a check the user asked for runs, and at most
// one result dialog at a time (a new result replaces the one before). None blocks the caller:
// each is shown and answered from the event loop.
class UpdateDialogs final {
    Q_DECLARE_TR_FUNCTIONS(corvane::UpdateDialogs)

public:
    UpdateDialogs() = default;
    ~UpdateDialogs();
    UpdateDialogs(const UpdateDialogs&) = delete;
    UpdateDialogs& operator=(const UpdateDialogs&) = delete;

    // objectNames, for tests and for the tray program to find them.
    static constexpr const char* checkingName = "updateCheckingDialog";
    static constexpr const char* resultName = "updateResultDialog";

    void showChecking(std::function<void()> onCancel);
    void closeChecking();
    [[nodiscard]] bool isCheckingShown() const { return checking_ != nullptr; }

    void showUpToDate(const QString& version);
    void showUpdateAvailable(const QString& newVersion, const QString& currentVersion, const QString& note,
        std::function<void()> onDownload);
    void showDevelopmentBuild(const QString& currentVersion, const QString& newestRelease);
    void showError(const QString& what);
    void showHandledElsewhere();
    // The page's address, to copy, when "Download…" found no browser.
    void showPageNotOpened(const QUrl& page);

    // The sentence that says where this build's updates come from.
    static QString handledElsewhereText();

private:
    QMessageBox* newResult(QMessageBox::Icon icon, const QString& text, const QString& informative);
    static void present(QMessageBox* box);

    QPointer<QMessageBox> checking_;
    QMetaObject::Connection cancelConnection_;
    QPointer<QMessageBox> result_;
};

} // namespace corvane
