// The string lists with their tokenizer, the dotted-path trees and the key
// lists, in one include.
#pragma once

#include "include/list/keylist.h"
#include "include/list/polytree.h"
#include "include/list/stringlist.h"
