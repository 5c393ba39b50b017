#include "platform/file_kind.h"

#include <string>

#include <sys/stat.h>

namespace Platform {

bool isRegularFile(char const* name)
{
    if (!name)
        return false;
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace Platform
