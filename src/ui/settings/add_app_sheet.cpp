#include "ui/settings/add_app_sheet.h"

#include "qt/qt_image.h"
#include "ui/controls/style.h"
#include "ui/controls/symbol_icon.h"
#include "ui/settings/pane_text.h"
#include "ui/settings/protected_apps.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

AddAppSheet::AddAppSheet(AppSettings& settings, Workspace& workspace, const Collator& collator, QWidget* parent)
    : QDialog(parent)
    , settings_(settings)
{
    setObjectName(QStringLiteral("addAppSheet"));
    // Short: the frame is the sheet's width, and the header below says the rest.
    setWindowTitle(tr("Add App"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(360, 400);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(tr("Add App to Never-Quit List"), this);
    title->setObjectName(QStringLiteral("addAppSheetTitle"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("addAppDoneButton"));
    done->setFont(scaledFont(done->font(), 0.9));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(done);
    layout->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    const auto apps = runningRegularApps(workspace, collator);
    if (apps.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("addAppEmptyState"));
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setSpacing(8);
        emptyLayout->addStretch(1);
        auto* symbol = new QLabel(empty);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(
            symbolPixmap(QStringLiteral("app.dashed"), style::tertiary(palette()), QSize(28, 28), devicePixelRatioF()));
        auto* message = new QLabel(tr("No running apps found"), empty);
        message->setObjectName(QStringLiteral("addAppEmptyMessage"));
        message->setAlignment(Qt::AlignCenter);
        setForeground(message, style::secondary(palette()));
        emptyLayout->addWidget(symbol);
        emptyLayout->addWidget(message);
        emptyLayout->addStretch(1);
        layout->addWidget(empty, 1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("addAppList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* list = new QWidget(scroll);
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 8, 0, 8);
        listLayout->setSpacing(2);
        for (const auto& app : apps) {
            listLayout->addWidget(makeRow(app, list));
        }
        listLayout->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
    }
    // Said, not left to guess: why a running app is missing from the list.
    if (const auto unnamed = runningAppsWithoutId(workspace); !unnamed.empty()) {
        QStringList names;
        for (const std::string& name : unnamed) {
            names << (name.empty() ? tr("Unknown") : fromUtf8(name));
        }
        auto* note = new QLabel(this);
        note->setObjectName(QStringLiteral("addAppUnlistedNote"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setContentsMargins(16, 6, 16, 10);
        note->setFont(scaledFont(note->font(), 0.85));
        setForeground(note, style::secondary(palette()));
        note->setText(tr("Not listed, as apps without a desktop entry cannot be protected: %1")
                          .arg(names.join(QStringLiteral(", "))));
        layout->addWidget(note);
    }
    // Return closes the sheet, Escape too; the keyboard starts on the first app still to add.
    done->setDefault(true);
    done->setFocus();

    subscription_ = settings_.observe([this](SettingKey key, ChangePhase phase) {
        if (key == SettingKey::neverQuitApps && phase == ChangePhase::didChange) {
            updateRows();
        }
    });
    updateRows();
    for (const auto& row : rows_) {
        if (!row.addButton->isHidden()) {
            row.addButton->setFocus();
            break;
        }
    }
}

AddAppSheet::~AddAppSheet() = default;

QWidget* AddAppSheet::makeRow(const PlatformApplicationPtr& app, QWidget* parent)
{
    const std::string id = app->bundleIdentifier().value_or(std::string());
    const auto name = app->localizedName();
    const QString shownName = name && !name->empty() ? fromUtf8(*name) : tr("Unknown");

    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("addAppRow-%1").arg(app->processIdentifier()));
    row->setFixedHeight(40);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);

    auto* icon = new QLabel(row);
    icon->setFixedSize(24, 24);
    QIcon appImage = QtImage::iconOf(app->icon());
    if (appImage.isNull()) {
        appImage = symbolIcon(QStringLiteral("app.fill"), style::secondary(palette()));
    }
    icon->setPixmap(appImage.pixmap(QSize(24, 24), devicePixelRatioF()));
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("addAppName"));
    label->setTextFormat(Qt::PlainText);
    label->setText(shownName);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* add = new QPushButton(tr("Add"), row);
    add->setObjectName(QStringLiteral("addAppAdd-%1").arg(app->processIdentifier()));
    add->setAccessibleDescription(shownName);
    add->setFont(scaledFont(add->font(), 0.9));
    add->setAutoDefault(false);
    // A small button: as wide as its word, not the style's minimum for dialog buttons.
    add->setFixedWidth(add->fontMetrics().horizontalAdvance(add->text()) + 28);
    QPalette tinted = add->palette();
    tinted.setColor(QPalette::ButtonText, style::teal());
    add->setPalette(tinted);
    auto* added = new QLabel(tr("Added"), row);
    added->setObjectName(QStringLiteral("addAppAdded-%1").arg(app->processIdentifier()));
    added->setFont(scaledFont(added->font(), 0.9));
    setForeground(added, style::secondary(palette()));

    layout->addWidget(icon);
    layout->addWidget(label, 1);
    layout->addWidget(add);
    layout->addWidget(added);
    // Hiding the pressed button hands the keyboard focus on to the next row's by itself.
    connect(add, &QPushButton::clicked, this, [this, id] { settings_.addToNeverQuitList(id); });

    row->setGraphicsEffect(new QGraphicsOpacityEffect(row));
    rows_.push_back({ id, row, add, added });
    return row;
}

void AddAppSheet::updateRows()
{
    const auto& protectedApps = settings_.neverQuitApps();
    for (const auto& row : rows_) {
        const bool isProtected = protectedApps.contains(row.bundleIdentifier);
        row.addButton->setVisible(!isProtected);
        row.addedLabel->setVisible(isProtected);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row.widget->graphicsEffect())) {
            effect->setOpacity(isProtected ? 0.5 : 1.0);
        }
    }
}

} // namespace corvane
