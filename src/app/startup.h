#pragma once

#include <QString>

// The start URL that the first command-line argument names, or the empty text.
QString parse_start_url(const QString& first_argument);
// The same for the argument as the command line gives it, as bytes.
QString start_url_from_argument(const char* first_argument);

// The resource file's path in the resource folder (the current working directory). The file's
// existence is not tested.
QString get_resource_path(const QString& relative_path);

class QApplication;

// The application-wide style and font of the program.
void configure_application(QApplication& app);

// Builds the main window, queues a start URL from the command line, and runs the event loop
// until the window is closed. Returns the process's exit code.
int run_app(int argc, char** argv);
