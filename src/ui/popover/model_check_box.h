#pragma once

#include <QCheckBox>

namespace corvane {

// A checkbox that shows the model's answer, never its own guess: a click only emits clicked(),
// and the owner sets the state the model then reports.
class ModelCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override { }
};

} // namespace corvane
