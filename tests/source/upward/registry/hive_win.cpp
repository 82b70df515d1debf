#include <sddl.h>
#include <windows.h>

#include "registry/keys.h"
