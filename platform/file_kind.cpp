#include "platform/file_kind.h"
#include "platform/native_path.h"

#include <string>

#include <sys/stat.h>

namespace Platform {

bool isRegularFile(char const* name)
{
    if (!name)
        return false;
    std::string const path = nativePath(name);
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace Platform
