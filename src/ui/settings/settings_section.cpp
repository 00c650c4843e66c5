#include "ui/settings/settings_section.h"

#include "ui/controls/style.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The card behind a section's rows: a faint fill of the text colour with a hairline edge, so it
// reads as a group in light and dark palettes alike.
class SectionCard final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(style::primaryFill(palette(), 0.12), 1.0));
        painter.setBrush(style::primaryFill(palette(), 0.04));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8.0, 8.0);
    }
};

} // namespace

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        header_ = new QLabel(header, this);
        header_->setObjectName(QStringLiteral("sectionHeader"));
        QFont font = header_->font();
        font.setBold(true);
        header_->setFont(font);
        header_->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(header_);
    }
    card_ = new SectionCard(this);
    form_ = new QFormLayout(card_);
    form_->setContentsMargins(12, 10, 12, 10);
    form_->setHorizontalSpacing(12);
    form_->setVerticalSpacing(8);
    form_->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form_->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(card_);
    updateColours();
}

SettingsSection::~SettingsSection() = default;

void SettingsSection::addRow(QWidget* control)
{
    form_->addRow(control);
}

QLabel* SettingsSection::addRow(const QString& label, QWidget* control)
{
    // Label at the left, control at the right edge, so that the controls of every section line
    // up. Both stay children of the card: a screen reader finds a label beside its buddy.
    auto* text = new QLabel(label, card_);
    text->setBuddy(control);
    control->setParent(card_);
    control->setAccessibleName(label);
    auto* row = new QHBoxLayout;
    row->addWidget(text);
    row->addStretch(1);
    row->addWidget(control);
    form_->addRow(row);
    return text;
}

QLabel* SettingsSection::addCaption(const QString& text, const QString& objectName, CaptionIndent indent)
{
    auto* caption = new QLabel(text, card_);
    caption->setObjectName(objectName);
    caption->setWordWrap(true);
    caption->setTextFormat(Qt::PlainText);
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    if (indent == CaptionIndent::underToggle) {
        const int offset = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
            + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
        caption->setContentsMargins(offset, 0, 0, 0);
    }
    captions_.push_back(caption);
    form_->addRow(caption);
    updateColours();
    return caption;
}

void SettingsSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateColours();
    }
}

void SettingsSection::updateColours()
{
    std::vector<QLabel*> labels = captions_;
    if (header_) {
        labels.push_back(header_);
    }
    for (QLabel* label : labels) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style::secondary(this->palette()));
        label->setPalette(palette);
    }
}

} // namespace corvane
