#pragma once

#include <QString>

// The running program's own executable file, as the system reports it for this process.
QString executable_path();
// The folder that holds it.
QString executable_dir();
