#pragma once

#include <QCheckBox>

namespace corvane {

// A checkbox whose box stands out from what it is drawn on: the style's own outline fades into
// a dark section (about 1.3:1), where a control needs 3:1 to be seen. It traces the box again
// in a mix of the text colour, in either palette.
class ContrastCheckBox : public QCheckBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContrastCheckBox)

public:
    using QCheckBox::QCheckBox;
    ~ContrastCheckBox() override;

    // The colour of the traced box over the given background.
    static QColor outlineColour(const QPalette& palette, const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvane
