// The "new version" that self-update tests serve: it records how it was started (arguments,
// working folder, session) in the file named by SELFUPDATE_MARKER, then ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <limits.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* marker = std::getenv("SELFUPDATE_MARKER");
    if (!marker)
        return 2;
    std::string text = "args=" + std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i)
        text += std::string("arg=") + argv[i] + "\n";
    char cwd[PATH_MAX] = {};
    if (getcwd(cwd, sizeof cwd))
        text += std::string("cwd=") + cwd + "\n";
    text += "sid=" + std::to_string(getsid(0)) + "\n";
    // Written beside and renamed, so a reader never sees half of it.
    const std::string part = std::string(marker) + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
    if (!out)
        return 3;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return std::rename(part.c_str(), marker) == 0 ? 0 : 4;
}
