#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// A fresh, private world for one test program: LOCALAPPDATA and HOME point at new temporary
// folders, and the update server at a port where nothing listens, so no test touches the real
// home folder or the network.
class TestEnvironment
{
public:
    TestEnvironment();
    QString local_app_data() const { return local_.path(); }
    QString home() const { return home_.path(); }

private:
    QTemporaryDir local_;
    QTemporaryDir home_;
};

#define SORVANE_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char** argv)                                                                        \
    {                                                                                                      \
        TestEnvironment sorvane_env;                                                                       \
        QApplication app(argc, argv);                                                                      \
        TestObject tc;                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                              \
    }
