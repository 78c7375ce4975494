/*
 * Points app data and home at private temporary folders and the update server at an unused port.
 */
#include "support/testenv.h"

TestEnvironment::TestEnvironment()
{
    qputenv("LOCALAPPDATA", local_.path().toUtf8());
    qputenv("HOME", home_.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SORVANE_SERVER_URL", "http://127.0.0.1:9");
}
