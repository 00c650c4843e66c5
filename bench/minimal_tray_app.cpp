// The footprint baseline: the least a Qt Widgets program with one tray icon can be.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGray);
    QSystemTrayIcon icon { QIcon(pixmap) };
    icon.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
