#pragma once

#include <QIcon>
#include <QWidget>

namespace corvane {

// Paints an icon fitted into a fixed square (aspect ratio kept), at paint time, so it is sharp
// at the screen's device pixel ratio whatever that is.
class IconView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconView)

public:
    IconView(int side, QWidget* parent = nullptr);

    void setIcon(const QIcon& icon);
    [[nodiscard]] const QIcon& icon() const { return icon_; }
    // The symbol name last given to setSymbol, empty for an app icon; tests read it.
    [[nodiscard]] const QString& symbolName() const { return symbolName_; }
    void setSymbol(const QString& name, const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    QString symbolName_;
};

} // namespace corvane
