#pragma once

#include "ui/controls/contrast_check_box.h"

namespace corvane {

// A checkbox that shows the model's answer, never its own guess: a click only emits clicked(),
// and the owner sets the state the model then reports.
class ModelCheckBox final : public ContrastCheckBox {
public:
    using ContrastCheckBox::ContrastCheckBox;

protected:
    void nextCheckState() override { }
};

} // namespace corvane
