#include "app/startup.h"

int main(int argc, char** argv)
{
    // A failure that escapes start-up ends the program with exit code 1, without a message box.
    try {
        return run_app(argc, argv);
    } catch (...) {
        return 1;
    }
}
