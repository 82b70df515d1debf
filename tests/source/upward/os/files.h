#pragma once
#include "../registry/keys.h"
#include "generate/run.h"
