// Entry point of the program.
#include "app_info.h"
#include "batch/batch_run.h"
#include "main/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::setApplicationNames();
    // The batch run lives outside the main window and hooks into its Start command here.
    app::registerBatchRunner();
    app::Main();
    return application.exec();
}
