#pragma once

#include <QFrame>
#include <QString>
#include <vector>

class QFormLayout;
class QLabel;

namespace corvane {

// One section of a grouped settings form: an optional header above a rounded card whose rows
// are laid out as a form (labels with their buddies, or whole-row controls).
class SettingsSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSection)

public:
    explicit SettingsSection(const QString& header, QWidget* parent = nullptr);
    ~SettingsSection() override;

    [[nodiscard]] QFormLayout* form() const { return form_; }
    [[nodiscard]] QLabel* header() const { return header_; }

    // A control that spans the row.
    void addRow(QWidget* control);
    // A labelled control; the label is its buddy and gives it its accessible name.
    QLabel* addRow(const QString& label, QWidget* control);
    // A caption line under the row before it, in the secondary text colour; under a toggle it
    // lines up with the toggle's text.
    enum class CaptionIndent { none, underToggle };
    QLabel* addCaption(const QString& text, const QString& objectName, CaptionIndent indent = CaptionIndent::none);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateColours();

    QLabel* header_ = nullptr;
    QFrame* card_ = nullptr;
    QFormLayout* form_ = nullptr;
    std::vector<QLabel*> captions_;
};

} // namespace corvane
