// Entry point of the program.
#include "app_info.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::setApplicationNames();
    QMainWindow window;
    window.setWindowTitle(app::kDisplayName);
    window.resize(800, 600);
    window.show();
    return application.exec();
}
