#include "ui/settings/never_quit_list_editor.h"

#include "ui/controls/plain_tool_tip.h"
#include "ui/controls/style.h"
#include "ui/controls/symbol_icon.h"
#include "ui/settings/pane_text.h"
#include "ui/settings/protected_apps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace corvane {

NeverQuitListEditor::NeverQuitListEditor(
    AppSettings& settings, Workspace& workspace, const Collator& collator, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , workspace_(workspace)
    , collator_(collator)
{
    setObjectName(QStringLiteral("neverQuitListEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    shield_ = new QLabel(this);
    shield_->setFixedSize(16, 16);
    shield_->setAccessibleName(tr("Protected Apps"));
    auto* title = new QLabel(tr("Protected Apps"), this);
    title->setObjectName(QStringLiteral("protectedAppsTitle"));
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("protectedAppsCount"));
    QFont badgeFont = badge_->font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.8);
    badgeFont.setWeight(QFont::Medium);
    badge_->setFont(badgeFont);
    badge_->setAlignment(Qt::AlignCenter);
    // A capsule as tall as the digits, however tall the header row is.
    const int badgeHeight = QFontMetrics(badgeFont).height() + 2;
    badge_->setFixedHeight(badgeHeight);
    badge_->setMinimumWidth(badgeHeight);
    addButton_ = new QPushButton(tr("Add App"), this);
    addButton_->setObjectName(QStringLiteral("addAppButton"));
    QFont captionFont = addButton_->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.9);
    addButton_->setFont(captionFont);
    header->addWidget(shield_);
    header->addWidget(title);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(addButton_);
    layout->addLayout(header);

    hint_ = new QLabel(
        tr("No apps in the never-quit list. Right-click an app in the menu to protect it, or use \"Add App\" above."),
        this);
    hint_->setObjectName(QStringLiteral("neverQuitHint"));
    hint_->setWordWrap(true);
    hint_->setFont(captionFont);
    layout->addWidget(hint_);

    rows_ = new QWidget(this);
    rows_->setObjectName(QStringLiteral("neverQuitRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    layout->addWidget(rows_);

    connect(addButton_, &QPushButton::clicked, this, &NeverQuitListEditor::addAppRequested);
    subscription_ = settings_.observe([this](SettingKey key, ChangePhase phase) {
        if (key == SettingKey::neverQuitApps && phase == ChangePhase::didChange) {
            rebuildRows();
        }
    });
    updateSymbols();
    rebuildRows();
}

NeverQuitListEditor::~NeverQuitListEditor() = default;

void NeverQuitListEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateSymbols();
        rebuildRows();
    }
}

void NeverQuitListEditor::updateSymbols()
{
    const qreal ratio = devicePixelRatioF();
    shield_->setPixmap(symbolPixmap(QStringLiteral("checkmark.shield.fill"), style::teal(), QSize(16, 16), ratio));
    addButton_->setIcon(symbolIcon(QStringLiteral("plus"), palette().color(QPalette::ButtonText)));
    const QColor teal = style::teal();
    badge_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: %2px; padding: 0px 6px; }")
            .arg(teal.name())
            .arg(badge_->minimumHeight() / 2));
    QPalette hintPalette = hint_->palette();
    hintPalette.setColor(QPalette::WindowText, style::secondary(palette()));
    hint_->setPalette(hintPalette);
}

void NeverQuitListEditor::rebuildRows()
{
    // Rows are few and change only on an edit; building them afresh keeps them in display order.
    // A remove button may be the one whose click got here, so rows are let go, not deleted now.
    int focusedRow = -1;
    for (int index = 0; QLayoutItem* item = rowsLayout_->takeAt(0); ++index) {
        if (QWidget* row = item->widget()) {
            if (row->isAncestorOf(QApplication::focusWidget())) {
                focusedRow = index;
            }
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    const auto& members = settings_.neverQuitApps();
    const std::vector<std::string> ids(members.begin(), members.end());
    const auto count = static_cast<int>(ids.size());
    badge_->setText(QCoreApplication::translate("corvane", "%lld", nullptr, count));
    badge_->setAccessibleDescription(tr("Protected Apps"));
    badge_->setVisible(count > 0);
    hint_->setVisible(count == 0);
    rows_->setVisible(count > 0);

    const QColor red = style::red();
    // New rows join the end of the window's focus chain; keep them right after "Add App".
    QWidget* previousInChain = addButton_;
    for (const auto& app : protectedAppsInDisplayOrder(ids, workspace_, collator_)) {
        const QString id = fromUtf8(app.bundleIdentifier);
        auto* row = new QWidget(rows_);
        row->setObjectName(QStringLiteral("neverQuitRow-%1").arg(id));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("neverQuitIcon"));
        icon->setFixedSize(20, 20);
        icon->setPixmap(
            appIcon(app.bundleIdentifier, workspace_, palette()).pixmap(QSize(20, 20), devicePixelRatioF()));
        auto* name = new QLabel(row);
        name->setObjectName(QStringLiteral("neverQuitName"));
        name->setTextFormat(Qt::PlainText);
        const QString displayName = fromUtf8(app.displayName);
        name->setText(displayName);
        name->setToolTip(displayName == id ? QString() : plainToolTip(id));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("neverQuitRemove-%1").arg(id));
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(QStringLiteral("minus.circle.fill"), red));
        remove->setIconSize(QSize(16, 16));
        remove->setToolTip(tr("Remove from never-quit list"));
        remove->setAccessibleName(tr("Remove from never-quit list"));
        remove->setAccessibleDescription(displayName);
        remove->setFocusPolicy(Qt::StrongFocus);
        rowLayout->addWidget(icon);
        rowLayout->addWidget(name, 1);
        rowLayout->addWidget(remove);
        connect(remove, &QToolButton::clicked, this,
            [this, bundleId = app.bundleIdentifier] { settings_.removeFromNeverQuitList(bundleId); });
        rowsLayout_->addWidget(row);
        // Shown now rather than on the layout's next turn, so the row is there for the keyboard at once.
        row->show();
        QWidget::setTabOrder(previousInChain, remove);
        previousInChain = remove;
    }
    // Keyboard users keep their place: the row that took the removed one's place, else "Add App".
    if (focusedRow >= 0) {
        const int rowCount = rowsLayout_->count();
        if (rowCount > 0) {
            const int index = std::min(focusedRow, rowCount - 1);
            if (auto* button = rowsLayout_->itemAt(index)->widget()->findChild<QToolButton*>()) {
                button->setFocus(Qt::OtherFocusReason);
            }
        } else {
            addButton_->setFocus(Qt::OtherFocusReason);
        }
    }
}

} // namespace corvane
