// The process as the program entry found it: its instance value and arguments.
#pragma once

namespace Platform {

// Identifies this program instance to the window layer; never null once set.
using InstanceHandle = void*;

InstanceHandle processInstance();

// Kept by the process entry before anything else runs.
void setArguments(int count, char** values);
int argumentCount();
char** argumentValues();

}  // namespace Platform
