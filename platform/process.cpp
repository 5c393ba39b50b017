/*
 * Keeps the argument array by pointer, without copying it, and uses a variable's address as the
 * instance value.
 */
#include "platform/process.h"

namespace Platform {
namespace {

int g_argumentCount = 0;
char** g_argumentValues = nullptr;
char g_instanceMarker = 0;

}  // namespace

InstanceHandle processInstance()
{
    return &g_instanceMarker;
}

void setArguments(int count, char** values)
{
    // Keeps the count at 0 when there is no array.
    g_argumentCount = values ? count : 0;
    g_argumentValues = values;
}

int argumentCount()
{
    return g_argumentCount;
}

char** argumentValues()
{
    return g_argumentValues;
}

}  // namespace Platform
