#pragma once

#include <QString>
#include <QTextDocument>

namespace corvane {

// A tooltip is shown as rich text whenever its text looks like markup, so an id such as
// "<img src=…>" would load a file. This form always shows the text exactly as given.
inline QString plainToolTip(const QString& text)
{
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace corvane
