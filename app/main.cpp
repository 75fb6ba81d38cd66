// Entry point of the program.
#include "app_info.h"
#include "batch/batch_run.h"
#include "main/startup.h"
#include "toolwindows/tool_windows.h"
#include "urllist/url_list_windows.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    app::setApplicationNames();
    // The windows and the batch run that live outside the main window hook into its commands here.
    app::registerUrlListWindows();
    app::registerToolWindows();
    app::registerBatchRunner();
    app::Main();
    return application.exec();
}
