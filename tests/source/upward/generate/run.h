#pragma once
#include <windows.h>

#include <QString>

#include "os/files.h"
