#include <windows.h>
#include <sddl.h>

#include "registry/keys.h"
