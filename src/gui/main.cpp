#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Vazeradav: the desktop program is being built. Use vazeradav-cli."));
    label.setWindowTitle(QStringLiteral("Vazeradav"));
    label.show();
    return app.exec();
}
