#include "qt/app_icon_loader.h"

#include "qt/qt_image.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

namespace corvane {

ImageHandle loadAppIcon(const std::string& iconName)
{
    // Icons need the GUI application's platform theme; a console process has neither.
    if (iconName.empty() || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return {};
    }
    const QString name = QString::fromStdString(iconName);
    if (name.startsWith(QLatin1Char('/'))) {
        return QFileInfo(name).isFile() ? QtImage::make(QIcon(name)) : ImageHandle {};
    }
    QString themeName = name;
    for (const auto* suffix : { ".png", ".svg", ".xpm" }) {
        if (themeName.endsWith(QLatin1String(suffix))) {
            themeName.chop(4);
        }
    }
    QIcon icon = QIcon::fromTheme(themeName);
    if (icon.isNull()) {
        for (const auto* suffix : { ".png", ".svg", ".xpm" }) {
            const QString path = QStringLiteral("/usr/share/pixmaps/") + themeName + QLatin1String(suffix);
            if (QFileInfo(path).isFile()) {
                icon = QIcon(path);
                break;
            }
        }
    }
    return QtImage::make(icon);
}

} // namespace corvane
