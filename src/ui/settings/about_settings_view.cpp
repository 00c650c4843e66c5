#include "ui/settings/about_settings_view.h"

#include "ui/controls/style.h"
#include "ui/settings/check_for_updates_view_model.h"
#include "ui/settings/pane_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

namespace {

constexpr int iconSide = 96;
constexpr qreal iconCornerRadius = 22.0;
const QString appIconPath = QStringLiteral(":/settings/AppIcon.svg");

// The app icon at the label's pixel density, clipped to its rounded square; null without one.
QPixmap roundedAppIcon(qreal ratio)
{
    if (!QFile::exists(appIconPath)) {
        return {};
    }
    QSvgRenderer renderer(appIconPath);
    if (!renderer.isValid()) {
        return {};
    }
    const int device = static_cast<int>(std::lround(iconSide * ratio));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, device, device), iconCornerRadius * ratio, iconCornerRadius * ratio);
    painter.setClipPath(clip);
    renderer.render(&painter, QRectF(0, 0, device, device));
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QString buildVersion()
{
#ifdef CORVANE_VERSION
    return QStringLiteral(CORVANE_VERSION);
#else
    return QStringLiteral("1.0.0");
#endif
}

AboutSettingsView::AboutSettingsView(Updater& updater,
    std::unique_ptr<CheckForUpdatesViewModel> checkForUpdatesViewModel, const QString& version, QWidget* parent)
    : QWidget(parent)
    , updater_(updater)
    , checkForUpdatesViewModel_(std::move(checkForUpdatesViewModel))
{
    setObjectName(QStringLiteral("aboutSettingsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);

    const QPixmap iconPixmap = roundedAppIcon(devicePixelRatioF());
    if (!iconPixmap.isNull()) {
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("aboutAppIcon"));
        icon_->setFixedSize(iconSide, iconSide);
        icon_->setPixmap(iconPixmap);
        icon_->setAccessibleName(tr("Corvane"));
        layout->addWidget(icon_, 0, Qt::AlignHCenter);
    }

    auto* name = new QLabel(tr("Corvane"), this);
    name->setObjectName(QStringLiteral("aboutAppName"));
    QFont titleFont = name->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    name->setFont(titleFont);
    layout->addWidget(name, 0, Qt::AlignHCenter);

    version_ = new QLabel(QCoreApplication::translate("corvane", "version_label %@")
                              .arg(version.isEmpty() ? QStringLiteral("1.0.0") : version),
        this);
    version_->setObjectName(QStringLiteral("aboutVersion"));
    version_->setTextFormat(Qt::PlainText);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_, 0, Qt::AlignHCenter);

    checkButton_ = new QPushButton(tr("Check for Updates…"), this);
    checkButton_->setObjectName(QStringLiteral("checkForUpdatesButton"));
    checkButton_->setEnabled(checkForUpdatesViewModel_->canCheckForUpdates());
    layout->addWidget(checkButton_, 0, Qt::AlignHCenter);
    // A build without a release feed never enables the button; say why rather than leave it grey.
    if (const std::string reason = updater_.unavailableReason(); !reason.empty()) {
        updatesUnavailable_ = new QLabel(fromUtf8(reason), this);
        updatesUnavailable_->setObjectName(QStringLiteral("aboutUpdatesUnavailable"));
        updatesUnavailable_->setTextFormat(Qt::PlainText);
        updatesUnavailable_->setWordWrap(true);
        updatesUnavailable_->setAlignment(Qt::AlignHCenter);
        updatesUnavailable_->setFont(scaledFont(updatesUnavailable_->font(), 0.85));
        layout->addWidget(updatesUnavailable_);
    }

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedWidth(200);
    layout->addWidget(divider, 0, Qt::AlignHCenter);

    notice_ = new QLabel(
        tr("Released under the %1 licence · github.com/corvane/corvane").arg(QStringLiteral(CORVANE_LICENSE)), this);
    notice_->setObjectName(QStringLiteral("aboutNotice"));
    // One line at the usual sizes; a large font wraps it rather than cutting it off.
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignHCenter);
    QFont captionFont = notice_->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    notice_->setFont(captionFont);
    // The full width, so that a wrapped notice gets the height of its lines.
    layout->addWidget(notice_);
    layout->addStretch(1);

    connect(checkButton_, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
    connect(checkForUpdatesViewModel_.get(), &CheckForUpdatesViewModel::canCheckForUpdatesChanged, checkButton_,
        &QPushButton::setEnabled);
    updateColours();
}

AboutSettingsView::~AboutSettingsView() = default;

void AboutSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateColours();
    }
}

void AboutSettingsView::updateColours()
{
    setForeground(version_, style::secondary(palette()));
    setForeground(notice_, style::tertiary(palette()));
    if (updatesUnavailable_) {
        setForeground(updatesUnavailable_, style::secondary(palette()));
    }
}

} // namespace corvane
